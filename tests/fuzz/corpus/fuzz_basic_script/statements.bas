Dim l, e, x
Set l = New TStringList
l.Add "b"
l.Add("a")
Select Case l.Count
  Case 1, 2
    x = "low"
  Case 3 To 5
    x = "mid"
  Case Is > 5
    x = "high"
  Case Else
    x = "none"
End Select
Try
  Throw New Exception("boom")
Catch e As Exception
  x = e.Message
Finally
  l.Free
End Try
On Error Resume Next
x = 1 \ 0
On Error GoTo 0
For Each e In Array(1, 2, 3)
  If e = 2 Then Exit For Else x = e
Next
If TypeOf l Is TStringList Then x = Err.Description
Result = x
