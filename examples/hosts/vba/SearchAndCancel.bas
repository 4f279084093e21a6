Attribute VB_Name = "SearchAndCancel"
' Runs a search in the background, so that Office stays responsive, and
' cancels it when it takes longer than a few seconds (64-bit Office).
'
' VBA has one thread, and VBA code must never run on another: a search that
' VBA calls through bindings/Quelp.bas holds Office until it returns, and
' nothing in VBA can set the cancel word meanwhile. So this example runs the
' search in quelp-search.exe from the SDK's bin folder, a process of its own
' (with quelp.dll beside it) that searches on its worker thread, while VBA
' keeps Office going with DoEvents. To cancel, it closes the tool's stdin:
' with --cancel-on-eof the tool then sets the cancel word, and the results
' file keeps every line that the report counts, whole. (Ending the process
' instead would lose the lines still on their way.)
'
' Import it (File > Import File) together with bindings/Quelp.bas, set the
' three constants, and run SearchAndCancel.
Option Explicit

Private Declare PtrSafe Sub Sleep Lib "kernel32" (ByVal milliseconds As Long)

Private Const TOOL As String = "C:\quelp-1.0.2.0-win64\bin\quelp-search.exe"
' A root that ends in \ (C:\ or C:\Users\me\) is quoted right too.
Private Const ROOT As String = "C:\Users\me\Documents"
Private Const SECONDS As Double = 5

' One argument of a command line, quoted as Windows programs read it: a
' backslash before a quote, or before the closing quote, is doubled, or
' "C:\" would reach the tool as C:" with the rest of the line.
Private Function Quoted(ByVal text As String) As String
    Dim result As String, c As String
    Dim i As Long, backslashes As Long
    result = """"
    For i = 1 To Len(text)
        c = Mid$(text, i, 1)
        If c = "\" Then
            backslashes = backslashes + 1
        Else
            If c = """" Then backslashes = backslashes * 2 + 1
            result = result & String$(backslashes, "\") & c
            backslashes = 0
        End If
    Next
    Quoted = result & String$(backslashes * 2, "\") & """"
End Function

Public Sub SearchAndCancel()
    Dim job As Object
    Dim started As Double
    Dim cancelled As Boolean
    ' --quiet: no progress line; the report (status, hits, time, results
    ' file) goes to stderr, and stdout stays empty without --print.
    ' --cancel-on-eof: closing the tool's stdin cancels the search.
    Set job = CreateObject("WScript.Shell").Exec( _
        Quoted(TOOL) & " --quiet --cancel-on-eof --ext xlsx " & Quoted(ROOT))
    started = Timer
    Do While job.Status = 0 ' still running
        ' Timer restarts at midnight; a negative difference is a new day.
        If Not cancelled And (Timer - started > SECONDS Or Timer < started) Then
            ' The search stops at its next entry and writes out its lines.
            job.StdIn.Close
            cancelled = True
        End If
        DoEvents
        Sleep 50
    Loop
    ' 0: done; 130: cancelled, every counted line in the file.
    If job.ExitCode <> 0 And job.ExitCode <> 130 Then
        MsgBox "quelp-search failed:" & vbLf & job.StdErr.ReadAll
        Exit Sub
    End If
    If cancelled Then
        MsgBox "The search took longer than " & SECONDS & _
            " s and was cancelled:" & vbLf & job.StdErr.ReadAll
    Else
        MsgBox job.StdErr.ReadAll
    End If
    ' The file has no byte-order mark: say that it is UTF-8 (65001). Nothing
    ' in it is quoted, so a quote in a name is only a character.
    Workbooks.OpenText QuelpResultsFile(False), Origin:=65001, _
        DataType:=xlDelimited, Tab:=True, _
        TextQualifier:=xlTextQualifierNone
End Sub
