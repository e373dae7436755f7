// The idiomatic way into the library: a Scene is open from its constructor (a scene file) or
// Scene.Connect (a live RayDeck) until Dispose, and a failure is a SceneApiException carrying the
// library's text. The library builds one scene at a time: between opening and Dispose the
// functions of SceneApi describe its model.
//
//   using (new Scene("model.rdscene"))
//   {
//       SceneApi.beginTriangleObject("Wedge");
//       ...
//   }
using System;

namespace SceneApiWrapper
{
    public class SceneApiException : Exception
    {
        public SceneApiException(string message) : base(message) {}
    }

    public sealed class Scene : IDisposable
    {
        // Room for connectToRaydeck's failure text.
        private const int ErrorSize = 1024;
        private readonly bool live;
        private bool open = true;

        // Opens the scene file at path ("-" for the standard output). up: the model's up axis as
        // the header numbers it; scale: metres per model unit; camera: the camera to look through.
        public Scene(string path, uint up = 1, float scale = 0.001f, string camera = "", uint fileId = 0)
        {
            if (path == null) throw new ArgumentNullException("path");
            if (SceneApi.openFile(path, IntPtr.Zero, up, scale, camera ?? "", fileId) != 0)
                throw new SceneApiException("cannot open the scene file " + path);
        }

        private Scene(bool live)
        {
            this.live = live;
        }

        // Streams the scene into a running (or launched) RayDeck of a major version in
        // [minMajor, maxMajor] under the model name model.
        public static Scene Connect(string model, uint minMajor, uint maxMajor, uint up = 1, float scale = 0.001f,
                                    bool anyInstance = false, string camera = "", uint id = 0,
                                    string hostVersion = "")
        {
            if (model == null) throw new ArgumentNullException("model");
            byte[] error = new byte[ErrorSize];
            if (SceneApi.connectToRaydeck(model, error, error.Length, up, scale, minMajor, maxMajor, anyInstance,
                                          camera ?? "", id, hostVersion ?? "") != 0)
            {
                string text = SceneApi.TextOf(error).TrimEnd('\r', '\n');
                throw new SceneApiException(text.Length > 0 ? text : "cannot connect to RayDeck");
            }
            return new Scene(true);
        }

        // The scene interface's version ("1.9").
        public static string InterfaceVersion
        {
            get
            {
                byte[] buffer = new byte[4];
                SceneApi.getVersion(buffer);
                return SceneApi.TextOf(buffer);
            }
        }

        // The settings file of an installed RayDeck of that major version, or null.
        public static string FindResourcePath(int major)
        {
            return SceneApi.TakeText(SceneApi.findResourcePath(major));
        }

        // Ends the scene: closes the file, or ends the live session. Further calls do nothing.
        public void Dispose()
        {
            if (!open) return;
            open = false;
            if (live)
                SceneApi.disconnect();
            else
                SceneApi.closeFile();
        }
    }
}
