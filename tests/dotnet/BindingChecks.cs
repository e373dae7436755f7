// Checks of the SceneApiWrapper assembly that the demo does not make, run with Mono on the Linux
// library by tools/run-dotnet-example:
//   BindingChecks.exe SCENE-FILE
//   BindingChecks.exe --misuse SCENE-FILE   (an endGroup with no group open, for the check mode)
// - narrow texts reach the library as UTF-8, whatever the characters;
// - a failed live connection is a SceneApiException whose message is the library's failure text;
// - Dispose ends the scene once, and a new Scene can follow;
// - a scene that cannot be opened or completed is an IOException (SceneApiException) carrying the
//   library's text, from the constructor and from Close or Dispose;
// - a second Scene while one is open is an InvalidOperationException and the first goes on whole;
// - FindResourcePath without an installation is null; the assembly is strong-named, its signature
//   verifies, and it carries nullable annotations.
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

        string missing = Path.Combine(Path.GetDirectoryName(Path.GetFullPath(path)), "no such folder", "x.rdscene");
        Expect<SceneApiException>(() => new Scene(missing),
                                  "could not open file \"" + missing + "\": No such file or directory", "open");
        if (File.Exists("/dev/full"))
        {
            Expect<SceneApiException>(() => { using (new Scene("/dev/full")) WriteMesh("part"); },
                                      "could not close file \"/dev/full\": No space left on device", "Dispose");
            Scene full = new Scene("/dev/full");
            WriteMesh("part");
            Expect<SceneApiException>(() => full.Close(),
                                      "could not close file \"/dev/full\": No space left on device", "Close");
            full.Dispose(); // closed already: nothing more to say
        }
        try
        {
            using (Scene.Connect("model", 5, 20))
            {
            }
        }
        catch (Exception e)
        {
            Check(e is IOException, "a failed Connect is " + e.GetType().Name + ", no IOException");
        }

        // A second scene while one is open is refused, and the first one gets every later call.
        using (new Scene(path + "-3"))
        {
            WriteMesh("first");
            Expect<InvalidOperationException>(() => new Scene(path + "-4"), null, "a second Scene");
            WriteMesh("second");
        }
        string kept = File.ReadAllText(path + "-3");
        Check(kept.Contains("\"first\"") && kept.Contains("\"second\""), "the first scene lost a mesh");
        Check(!File.Exists(path + "-4"), "the second scene was opened");

        // Strong-named: the token is the key's (tools/run-dotnet-example compares it).
        System.Reflection.AssemblyName assembly = typeof(Scene).Assembly.GetName();
        Console.WriteLine("BindingChecks: assembly " + assembly.FullName);
        byte[] token = assembly.GetPublicKeyToken();
        Check(token != null && token.Length == 8, "the assembly is not strong-named");
        // The signature holds over the file as packed (Mono itself loads a broken one all the same).
        string file = typeof(Scene).Assembly.Location;
        Check(new Mono.Security.StrongName(assembly.GetPublicKey()).Verify(file),
              "the strong-name signature of " + file + " does not verify");

        // Nullable annotations as C# 8 reads them: the class never null, the path maybe null.
        Check(HasAttribute(typeof(Scene).GetCustomAttributes(false), "NullableContextAttribute") &&
                  HasAttribute(typeof(Scene).GetMethod("FindResourcePath").ReturnParameter.GetCustomAttributes(false),
                               "NullableAttribute"),
              "the nullable annotations are missing");

        string settings = Scene.FindResourcePath(11);
        Check(settings == null, "FindResourcePath without an installation gives " + settings);
        if (failures == 0) Console.WriteLine("BindingChecks: all hold");
        return failures == 0 ? 0 : 1;
    }

    // The action throws a T (with that message, unless null); what it threw is named otherwise.
    static void Expect<T>(Action action, string message, string what) where T : Exception
    {
        try
        {
            action();
            Check(false, what + ": no exception");
        }
        catch (Exception e)
        {
            Console.WriteLine("BindingChecks: " + what + ": " + e.GetType().Name + ": " + e.Message);
            Check(e is T, what + ": " + e.GetType().Name + " instead of " + typeof(T).Name);
            Check(!(e is SceneApiException) || e is IOException, what + ": SceneApiException is no IOException");
            Check(message == null || e.Message == message, what + ": the message is not the library's text");
        }
    }

    static void WriteMesh(string name)
    {
        SceneApi.beginTriangleObject(name);
        SceneApi.addVertex(0, 0, 0);
        SceneApi.addVertex(1, 0, 0);
        SceneApi.addVertex(0, 1, 0);
        SceneApi.addTriangle(0, 1, 2);
        uint id;
        SceneApi.endTriangleObject(out id, true);
    }

    static bool HasAttribute(object[] attributes, string name)
    {
        foreach (object a in attributes)
            if (a.GetType().FullName == "System.Runtime.CompilerServices." + name) return true;
        return false;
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
