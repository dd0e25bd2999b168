program Seed;
uses SysUtils, Classes;
const N = 4; M = N * 2 + 1;
var a: array[1..5] of Integer; i, s: Integer; t: String;

procedure Swap(var x, y: Integer);
var tmp: Integer;
begin tmp := x; x := y; y := tmp; end;

function Fib(n: Integer): Integer;
  function Inner(k: Integer): Integer; begin Result := k; end;
begin
  if n < 2 then Result := Inner(n) else Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  for i := 1 to 5 do a[i] := i * i;
  for i := 5 downto 1 do s := s + a[i];
  while s > 10 do s := s - 1;
  repeat s := s + 1; until s >= 20;
  t := 'it''s'#13#10 + IntToStr(s);
  Swap(i, s);
  s += Fib(10);
  Result := Copy(t, 1, 2) + Format('%d', [s]);
end.
