// The idiomatic way into the library: a Scene is open from its constructor (a scene file) or
// Scene.Connect (a live RayDeck) until Close or Dispose, and a failure is a SceneApiException
// (an IOException) carrying the library's text. The library builds one scene at a time.
// The nullable annotations as metadata that C# 8 and later read: tools/package-nuget defines
// SCENEAPI_NULLABLE_METADATA for Mono's compiler, which has no nullable types; a project that
// compiles these sources itself gets them without (its compiler would refuse the attributes).
#if SCENEAPI_NULLABLE_METADATA
using NullableContext = System.Runtime.CompilerServices.NullableContextAttribute;
using NullableMark = System.Runtime.CompilerServices.NullableAttribute;
#else
using NullableContext = SceneApiWrapper.NoNullableMetadataAttribute;
using NullableMark = SceneApiWrapper.NoNullableMetadataAttribute;
#endif
using System;
using System.IO;

namespace SceneApiWrapper
{
    /// <summary>
    /// A scene that could not be opened, connected or completed. The message is the library's own
    /// text with the system's reason, for example
    /// <c>could not close file "C:\Temp\model.rdscene": No space left on device</c>.
    /// </summary>
    [NullableContext(1)]
    public class SceneApiException : IOException
    {
        /// <summary>A failure with the library's text as its message.</summary>
        /// <param name="message">The library's failure text.</param>
        public SceneApiException(string message) : base(message) {}
    }

    /// <summary>
    /// One scene, open from its constructor (a scene file) or <see cref="Connect"/> (a live
    /// RayDeck) until <see cref="Close"/> or <see cref="Dispose"/>. Between the two, the functions
    /// of <see cref="SceneApi"/> describe its model.
    /// </summary>
    /// <remarks>
    /// The library holds one scene for the whole process: while a Scene is open, opening another
    /// throws <see cref="InvalidOperationException"/> and the open one goes on untouched. Call
    /// from one thread at a time.
    /// <code>
    /// using (new Scene(@"C:\Temp\model.rdscene"))
    /// {
    ///     SceneApi.beginTriangleObject("Wedge");
    ///     // ...
    /// }
    /// </code>
    /// </remarks>
    [NullableContext(1)]
    public sealed class Scene : IDisposable
    {
        // Room for connectToRaydeck's failure text.
        private const int ErrorSize = 1024;
        private static readonly object Guard = new object();
        [NullableMark(2)] private static Scene current;
        private readonly bool live;

        /// <summary>Opens the scene file at <paramref name="path"/>.</summary>
        /// <param name="path">The file to write; <c>"-"</c> is the standard output.</param>
        /// <param name="up">The model's up axis as the scene's header numbers it (1: z up).</param>
        /// <param name="scale">Metres per model unit (0.001 for millimetres).</param>
        /// <param name="camera">The host camera to look through; null or empty for none.</param>
        /// <param name="fileId">The identifier written in the file's header.</param>
        /// <exception cref="ArgumentNullException"><paramref name="path"/> is null.</exception>
        /// <exception cref="InvalidOperationException">Another Scene is open.</exception>
        /// <exception cref="SceneApiException">The file cannot be opened; the message says why.</exception>
        public Scene(string path, uint up = 1, float scale = 0.001f, [NullableMark(2)] string camera = "", uint fileId = 0)
        {
            if (path == null) throw new ArgumentNullException("path");
            lock (Guard)
            {
                RefuseSecond();
                if (SceneApi.openFile(path, IntPtr.Zero, up, scale, camera ?? "", fileId) != 0)
                    throw Failure("cannot open the scene file " + path);
                current = this;
            }
        }

        private Scene(bool live)
        {
            this.live = live;
        }

        /// <summary>
        /// Streams the scene into a running (or launched) RayDeck of a major version from
        /// <paramref name="minMajor"/> to <paramref name="maxMajor"/>.
        /// </summary>
        /// <param name="model">The name of the host's model (document).</param>
        /// <param name="minMajor">The lowest RayDeck major version accepted.</param>
        /// <param name="maxMajor">The highest RayDeck major version accepted.</param>
        /// <param name="up">The model's up axis (1: z up).</param>
        /// <param name="scale">Metres per model unit.</param>
        /// <param name="anyInstance">Whether a RayDeck that already holds a scene may be used.</param>
        /// <param name="camera">The host camera to look through; null or empty for none.</param>
        /// <param name="id">The identifier of the live scene.</param>
        /// <param name="hostVersion">The host application's version, shown by RayDeck.</param>
        /// <returns>The open live scene.</returns>
        /// <exception cref="ArgumentNullException"><paramref name="model"/> is null.</exception>
        /// <exception cref="InvalidOperationException">Another Scene is open.</exception>
        /// <exception cref="SceneApiException">No RayDeck could be reached; the message says why.</exception>
        public static Scene Connect(string model, uint minMajor, uint maxMajor, uint up = 1, float scale = 0.001f,
                                    bool anyInstance = false, [NullableMark(2)] string camera = "", uint id = 0,
                                    [NullableMark(2)] string hostVersion = "")
        {
            if (model == null) throw new ArgumentNullException("model");
            lock (Guard)
            {
                RefuseSecond();
                byte[] error = new byte[ErrorSize];
                if (SceneApi.connectToRaydeck(model, error, error.Length, up, scale, minMajor, maxMajor, anyInstance,
                                              camera ?? "", id, hostVersion ?? "") != 0)
                {
                    // The failed connection holds the library until it is disconnected.
                    SceneApi.disconnect();
                    string text = SceneApi.TextOf(error).TrimEnd('\r', '\n');
                    throw new SceneApiException(text.Length > 0 ? text : "cannot connect to RayDeck");
                }
                current = new Scene(true);
                return current;
            }
        }

        /// <summary>The scene interface's version, <c>"1.9"</c> (not the library's version).</summary>
        public static string InterfaceVersion
        {
            get
            {
                byte[] buffer = new byte[4];
                SceneApi.getVersion(buffer);
                return SceneApi.TextOf(buffer);
            }
        }

        /// <summary>
        /// The settings file of the installed RayDeck of that major version, or null when the
        /// registry names no installation of it.
        /// </summary>
        /// <param name="major">The RayDeck major version.</param>
        /// <returns>The file's full path, or null.</returns>
        [return: NullableMark(2)]
        public static string FindResourcePath(int major)
        {
            string path = SceneApi.TakeText(SceneApi.findResourcePath(major));
            // Without an installation the library names the file alone, with no folder.
            if (path == null || path.IndexOfAny(new[] { '/', '\\' }) < 0) return null;
            return path;
        }

        /// <summary>Whether the scene is still open (neither closed nor disposed).</summary>
        public bool IsOpen
        {
            get
            {
                lock (Guard) return current == this;
            }
        }

        /// <summary>
        /// Ends the scene: closes the file, or ends the live session. Later calls do nothing.
        /// </summary>
        /// <exception cref="SceneApiException">
        /// The scene could not be completed (the file could not be written whole); the message says why.
        /// The scene is closed all the same.
        /// </exception>
        public void Close()
        {
            lock (Guard)
            {
                if (current != this) return;
                current = null;
                if (live)
                    SceneApi.disconnect();
                else
                    SceneApi.closeFile();
                string failure = SceneApi.ErrorText();
                if (failure.Length > 0) throw new SceneApiException(failure);
            }
        }

        /// <summary>The same as <see cref="Close"/>, for <c>using</c>.</summary>
        /// <exception cref="SceneApiException">The scene could not be completed.</exception>
        public void Dispose()
        {
            Close();
        }

        private static void RefuseSecond()
        {
            if (current != null)
                throw new InvalidOperationException(
                    "a scene is open already: the library builds one at a time; close it first");
        }

        // The library's text of the failure, or the fallback when it gives none.
        private static SceneApiException Failure(string fallback)
        {
            string text = SceneApi.ErrorText();
            return new SceneApiException(text.Length > 0 ? text : fallback);
        }
    }
}
