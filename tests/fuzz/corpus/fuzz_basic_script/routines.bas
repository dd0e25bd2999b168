Option Explicit
Const N = 4
Dim a(5), i, s, t As String

Sub Swap(ByRef x, ByRef y)
  Dim tmp
  tmp = x : x = y : y = tmp
End Sub

Function Fib(ByVal n, Optional k = 1)
  If n < 2 Then
    Fib = n
  ElseIf n = 2 Then
    Fib = 1
  Else
    Fib = Fib(n - 1) + Fib(n - 2)
  End If
End Function

For i = 0 To 5 Step 1
  a(i) = i * i
Next i
ReDim Preserve a(10)
Do While s < 20
  s = s + 1
Loop
Do
  s = s - 1
Loop Until s < 10
While s > 5 : s = s - 1 : Wend
Call Swap(i, s)
t = "say ""hi""" & CStr(Fib(10)) & _
    "!"
Result = Left(t, 3) & Len(t) & &HFF
