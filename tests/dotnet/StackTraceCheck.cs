// Prints the stack trace of a failure inside the binding (a second Scene while one is open), for
// tools/run-dotnet-example to check that Mono, run with --debug, read the binding's portable PDB:
// the constructor's frame names the line of Scene.cs that made the call which threw.
//   StackTraceCheck.exe SCENE-FILE
using System;
using SceneApiWrapper;

static class StackTraceCheck
{
    static int Main(string[] args)
    {
        using (new Scene(args[0]))
        {
            try
            {
                new Scene(args[0] + "-2").Dispose();
            }
            catch (InvalidOperationException e)
            {
                Console.WriteLine(e.StackTrace);
                return 0;
            }
        }
        Console.Error.WriteLine("StackTraceCheck: a second scene opened");
        return 1;
    }
}
