// P/Invoke declarations of the 60 host functions of sceneapi_wrapper.h and its extension, as the header names them
// (for hosts ported from C), for .NET on Windows (sceneapi_wrapper.dll) and Mono or .NET elsewhere
// (libsceneapi_wrapper.so). Scene (Scene.cs) is the idiomatic way in.
//
// Types as the header declares them: wide texts are NUL-terminated UTF-16 (string); narrow texts
// are UTF-8 (string, converted by the runtime); bool is one byte; the functions are __stdcall, the
// only convention of 64-bit Windows. Call from one thread at a time.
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
using System.Runtime.InteropServices;
using System.Text;

// The library is looked up in the folder of this assembly (an add-in's own folder, where the
// package's build targets put it) and in System32 for what it imports, never in the current folder
// or the CAD program's PATH.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.AssemblyDirectory | DllImportSearchPath.System32)]

namespace SceneApiWrapper
{
    /// <summary>
    /// The 60 host functions of <c>sceneapi_wrapper.h</c> under the header's names, and the
    /// library's extension <see cref="getErrorText"/>. <see cref="Scene"/> is the idiomatic way in.
    /// </summary>
    /// <remarks>
    /// Wide texts are <see cref="string"/>s passed as UTF-16, narrow texts are passed as UTF-8; the
    /// library takes a null text as an empty one and a null array as none given. The reference of
    /// the C header (call order, units, ownership, failures) holds for each function.
    /// </remarks>
    [NullableContext(2)]
    public static class SceneApi
    {
        /// <summary>The native library's name: <c>sceneapi_wrapper.dll</c>, <c>libsceneapi_wrapper.so</c>.</summary>
        [NullableMark(1)] public const string Library = "sceneapi_wrapper";
        private const CallingConvention Convention = CallingConvention.StdCall;

        /// <summary>The text that findResourcePath returned (UTF-8), released through freeMemory.</summary>
        /// <param name="text">What findResourcePath returned.</param>
        /// <returns>The text, or null for a null pointer.</returns>
        public static string TakeText(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            try
            {
                return TextOf(text);
            }
            finally
            {
                freeMemory(text);
            }
        }

        /// <summary>
        /// The calling thread's last failure text (getErrorText): why the last open, close or
        /// connection failed; empty when the last scene opened and closed without one.
        /// </summary>
        /// <returns>The text, never null.</returns>
        [return: NullableMark(1)]
        public static string ErrorText()
        {
            // The text is the calling thread's: it cannot change between the two calls.
            int length = getErrorText(null, 0);
            if (length <= 0) return "";
            byte[] buffer = new byte[length + 1];
            getErrorText(buffer, buffer.Length);
            return TextOf(buffer);
        }

        // A NUL-terminated UTF-8 text in unmanaged memory.
        internal static string TextOf(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }

        // A NUL-terminated UTF-8 text in a buffer (the failure text of connectToRaydeck).
        internal static string TextOf(byte[] buffer)
        {
            int length = Array.IndexOf(buffer, (byte)0);
            return Encoding.UTF8.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }

        // Scene file and frame
        /// <summary>Opens a scene text file ("-" for the standard output); 0 on success, -1 when it cannot be opened.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int openFile(string path, IntPtr unused, uint up, float scale, string camera, uint fileId);
        /// <summary>Ends the open scene: closes the file or the live connection, empties the material table.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void closeFile();
        /// <summary>The same as closeFile.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void disconnect();
        /// <summary>Writes the scene-interface version "1.9" and a NUL into a buffer of at least 4 bytes.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void getVersion([Out] byte[] buffer4);
        /// <summary>Reports progress of the export to the scene.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setProgress(string name, float fraction);
        /// <summary>Releases a text returned by findResourcePath.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void freeMemory(IntPtr text);

        // Triangle meshes
        /// <summary>Starts a triangle mesh.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginTriangleObject(string name);
        /// <summary>Appends a vertex to the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addVertex(float x, float y, float z);
        /// <summary>Appends a normal to the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addNormal(float x, float y, float z);
        /// <summary>Appends a texture coordinate to the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUV(float u, float v);
        /// <summary>Appends a triangle (three vertex indices) to the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTriangle(uint a, uint b, uint c);
        /// <summary>Appends three normal indices for a triangle of the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addNormalIndex(uint a, uint b, uint c);
        /// <summary>Appends three texture-coordinate indices for a triangle of the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUVIndex(uint a, uint b, uint c);
        /// <summary>Sets the object flags of the current mesh.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTriangleObjectFlags(uint flags);
        /// <summary>Writes the current mesh as a definition (placed too when asked) and returns its identifier.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endTriangleObject(out uint id, [MarshalAs(UnmanagedType.I1)] bool place);

        // NURBS surfaces
        /// <summary>Starts a NURBS surface.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginNURBSObject(string name);
        /// <summary>Sets the parameter domain of the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setKnotDomain(double umin, double umax, double vmin, double vmax);
        /// <summary>Sets the orders in u and v of the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setOrderUV(int u, int v);
        /// <summary>Appends a u knot to the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUKnot(double k);
        /// <summary>Appends a v knot to the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addVKnot(double k);
        /// <summary>Appends a weighted control point to the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addControlPoint(double x, double y, double z, double w);
        /// <summary>Writes the current surface as a definition (placed too when asked) and returns its identifier.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endNURBSObject(out uint id, [MarshalAs(UnmanagedType.I1)] bool place);

        // Trim loops of the current surface
        /// <summary>Starts the trim loops of the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void beginTrim();
        /// <summary>Starts a trim loop of edge_count edges.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimCurve(uint edgeCount, uint inside);
        /// <summary>Sets the parameter range of the next trim edge.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTrimDomain(double min, double max);
        /// <summary>Sets the order of the next trim edge.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTrimOrder(uint order);
        /// <summary>Sets the knot count of the next trim edge.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimNumKnots(uint count);
        /// <summary>Appends a knot of the current trim edge.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimKnot(double k);
        /// <summary>Appends a control point (u, v, w) of the current trim edge.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimControlPoint(double u, double v, double w);
        /// <summary>Attaches the trim loops to the current surface.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endTrim();

        // Instances, groups and state
        /// <summary>Starts a placed instance of a mesh or surface already written.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginInstanceObject(string name);
        /// <summary>Names the definition the current instance refers to.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setInstanceId(int id);
        /// <summary>Writes the current instance.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endInstanceObject();
        /// <summary>Opens a group.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginGroup(string name);
        /// <summary>Closes the innermost group.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endGroup();
        /// <summary>Writes object flags at the current point of the scene.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setFlags(uint flags);
        /// <summary>Writes an attribute; both texts are passed on byte for byte.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setAttribute([MarshalAs(UnmanagedType.LPUTF8Str)] string name,
                                               [MarshalAs(UnmanagedType.LPUTF8Str)] string value);
        /// <summary>Multiplies the current transform by a 4x4 matrix given row after row.</summary>
        /// <remarks>m16: a 4x4 matrix, row after row.</remarks>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void transform(double[] m16);

        // Lights, camera, animations
        /// <summary>Writes a point light of the given power and colour.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addPointLight(string name, float power, float[] rgb);
        /// <summary>Writes an IES light from an IES file.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addIesLight(string name, string iesPath);
        /// <summary>Writes a rectangular line light of the given power and size.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addLineLight(string name, float power, float width, float height);
        /// <summary>Starts the camera.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginCamera(string name);
        /// <summary>Sets the current camera's placement and projection.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setCamera(float px, float py, float pz, float dx, float dy, float dz,
                                            float ux, float uy, float uz,
                                            [MarshalAs(UnmanagedType.I1)] bool orthographic, float fov);
        /// <summary>Writes the current camera, with the current animation if one is open.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endCamera();
        /// <summary>Starts a rigid-body animation.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginAnimation(string name, float start, float duration,
                                                 [MarshalAs(UnmanagedType.I1)] bool interpolate);
        /// <summary>Sets the folder of the current animation.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setFolder(string folder);
        /// <summary>Appends a key frame (time stamp and 4x4 matrix, row after row) to the current animation.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addFrame(uint timeStamp, double[] m16);
        /// <summary>Writes the current animation.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endAnimation();
        /// <summary>Keeps one frame mesh of a deformable animation; counts are numbers of scalars.</summary>
        /// <remarks>Counts are numbers of scalars; the normal and texture arrays may be null.</remarks>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addFrameDeformable(uint frame, float[] vertices, int nv, uint[] triangles, int nt,
                                                     float[] normals, int nn, uint[] normalIndices, int nni,
                                                     float[] uvs, int nuv, uint[] uvIndices, int nuvi,
                                                     uint material, uint flags);
        /// <summary>Writes the deformable animation with every frame kept so far.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void insertDeformableAnimation([MarshalAs(UnmanagedType.LPUTF8Str)] string name,
                                                            float start, float duration,
                                                            int[] stamps, int count, uint flags);

        // Materials, by the host's number
        /// <summary>Defines a diffuse material.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setDiffuse(uint n, string name, float r, float g, float b);
        /// <summary>Defines a plastic material.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setPlastic(uint n, string name, float r, float g, float b);
        /// <summary>Defines a metal material.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setMetal(uint n, string name, float r, float g, float b);
        /// <summary>Defines a glass material with the given transmission colour.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setGlass(uint n, string name, float r, float g, float b);
        /// <summary>Defines an emissive material.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setEmissive(uint n, string name);
        /// <summary>Defines a textured, optionally bumped material.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setGeneric(uint n, string name, string texture,
                                             [MarshalAs(UnmanagedType.I1)] bool blend, string bump,
                                             float r, float g, float b);
        /// <summary>Gives the material of that number to the mesh and surface under construction.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setMaterial(uint n);

        // Live RayDeck. error: a buffer of errorSize bytes for the failure text (UTF-8).
        /// <summary>Streams the scene into a running (or launched) RayDeck; 0 on success, -1 with a failure text in error.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int connectToRaydeck(string model, [Out] byte[] error, int errorSize, uint up, float scale,
                                                  uint minMajor, uint maxMajor,
                                                  [MarshalAs(UnmanagedType.I1)] bool anyInstance, string camera,
                                                  uint id, [MarshalAs(UnmanagedType.LPUTF8Str)] string hostVersion);
        /// <summary>0 when a suitable RayDeck runs (model_loaded tells whether it shows the model), -1 otherwise.</summary>
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int probeRayDeck(string model, uint minMajor, uint maxMajor,
                                              [MarshalAs(UnmanagedType.I1)] bool anyInstance,
                                              [MarshalAs(UnmanagedType.I1)] out bool modelLoaded);
        /// <summary>Path of the settings file of a RayDeck version; release it with freeMemory.</summary>
        /// <remarks>The text goes back through freeMemory; TakeText does both.</remarks>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr findResourcePath(int major);

        // Extension
        /// <summary>Copies the calling thread's last failure text (UTF-8) and a NUL into the buffer, cut to fit; returns its length.</summary>
        /// <remarks>ErrorText does both calls: the length first, then the copy.</remarks>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int getErrorText([Out] byte[] buffer, int size);
    }
}
