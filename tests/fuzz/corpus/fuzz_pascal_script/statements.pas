var l: TStringList; e: Variant; c: String;
begin
  l := TStringList.Create;
  try
    with l do begin Add('b'); Add('a'); Sort; end;
    case l.Count of
      1, 2: Result := 'low';
      3..5: Result := 'mid';
    else
      Result := 'high';
    end;
    c := 'e';
    if (c in ['a'..'f']) and not (l is Exception) then Result := l[0];
    try
      raise Exception.Create('boom');
    except
      on E: EConvertError do Result := E.Message;
      on Exception do raise;
    end;
  finally
    l.Free;
  end;
  for e in [1, 2, 3] do if e = 2 then Break else Continue;
  Exit;
end.
