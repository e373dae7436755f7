// Checks of the SceneApiWrapper assembly that the demo does not make, run with Mono on the Linux
// library by tools/run-dotnet-example:
//   BindingChecks.exe SCENE-FILE
//   BindingChecks.exe --misuse SCENE-FILE   (an endGroup with no group open, for the check mode)
// - narrow texts reach the library as UTF-8, whatever the characters;
// - a failed live connection is a SceneApiException whose message is the library's failure text;
// - Dispose ends the scene once, and a new Scene can follow.
// Exit status 0 when all hold; each failure is named on the standard error stream.
using System;
using System.IO;
using System.Text;
using SceneApiWrapper;

public static class BindingChecks
{
    static int failures;

    static void Check(bool holds, string what)
    {
        if (holds) return;
        Console.Error.WriteLine("BindingChecks: " + what);
        ++failures;
    }

    public static int Main(string[] args)
    {
        if (args[0] == "--misuse")
        {
            using (new Scene(args[1]))
                SceneApi.endGroup();
            return 0;
        }
        string path = args[0];
        const string name = "Größe", value = "Ø 12 mm \u2713 \U0001F527";
        Scene scene = new Scene(path);
        SceneApi.beginGroup("Part");
        SceneApi.setAttribute(name, value);
        SceneApi.endGroup();
        scene.Dispose();
        scene.Dispose();
        byte[] written = File.ReadAllBytes(path);
        // The writer spells a text of other than plain characters as xX and its bytes in hex.
        byte[] expected = Encoding.ASCII.GetBytes("attribute " + Hex(name) + " " + Hex(value) + "\n");
        Check(IndexOf(written, expected) >= 0, "the attribute's UTF-8 bytes are not in the scene");

        // A second scene after the first one's Dispose.
        using (new Scene(path + "-2"))
        {
        }
        Check(File.Exists(path + "-2"), "no second scene after Dispose");

        // No RayDeck is installed (the registry file named does not exist): the library says why.
        try
        {
            using (Scene.Connect("model", 5, 20))
            {
            }
            Check(false, "Connect succeeded without a RayDeck");
        }
        catch (SceneApiException e)
        {
            Console.WriteLine("BindingChecks: Connect failed: " + e.Message);
            Check(e.Message.Length > 0 && e.Message != "cannot connect to RayDeck",
                  "the exception does not carry the library's failure text");
        }
        Check(Scene.InterfaceVersion == "1.9", "InterfaceVersion is " + Scene.InterfaceVersion);
        if (failures == 0) Console.WriteLine("BindingChecks: all hold");
        return failures == 0 ? 0 : 1;
    }

    static string Hex(string text)
    {
        StringBuilder hex = new StringBuilder("xX");
        foreach (byte b in Encoding.UTF8.GetBytes(text)) hex.Append(b.ToString("x2"));
        return hex.ToString();
    }

    static int IndexOf(byte[] haystack, byte[] needle)
    {
        for (int i = 0; i + needle.Length <= haystack.Length; ++i)
        {
            int j = 0;
            while (j < needle.Length && haystack[i + j] == needle[j]) ++j;
            if (j == needle.Length) return i;
        }
        return -1;
    }
}
