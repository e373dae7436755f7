// P/Invoke declarations of the 60 host functions of sceneapi_wrapper.h, as the header names them
// (for hosts ported from C), for .NET on Windows (sceneapi_wrapper.dll) and Mono or .NET elsewhere
// (libsceneapi_wrapper.so). Scene (Scene.cs) is the idiomatic way in.
//
// Types as the header declares them: wide texts are NUL-terminated UTF-16 (string); narrow texts
// are UTF-8 (string, converted by the runtime); bool is one byte; the functions are __stdcall, the
// only convention of 64-bit Windows. Call from one thread at a time.
using System;
using System.Runtime.InteropServices;
using System.Text;

// The library is looked up in the folder of this assembly (an add-in's own folder, where the
// package's build targets put it) and in System32 for what it imports, never in the current folder
// or the CAD program's PATH.
[assembly: DefaultDllImportSearchPaths(DllImportSearchPath.AssemblyDirectory | DllImportSearchPath.System32)]

namespace SceneApiWrapper
{
    public static class SceneApi
    {
        public const string Library = "sceneapi_wrapper";
        private const CallingConvention Convention = CallingConvention.StdCall;

        // The text that findResourcePath returned (UTF-8), released through freeMemory; null for none.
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
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int openFile(string path, IntPtr unused, uint up, float scale, string camera, uint fileId);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void closeFile();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void disconnect();
        // buffer4: at least 4 bytes; receives "1.9" and a NUL.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void getVersion([Out] byte[] buffer4);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setProgress(string name, float fraction);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void freeMemory(IntPtr text);

        // Triangle meshes
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginTriangleObject(string name);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addVertex(float x, float y, float z);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addNormal(float x, float y, float z);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUV(float u, float v);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTriangle(uint a, uint b, uint c);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addNormalIndex(uint a, uint b, uint c);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUVIndex(uint a, uint b, uint c);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTriangleObjectFlags(uint flags);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endTriangleObject(out uint id, [MarshalAs(UnmanagedType.I1)] bool place);

        // NURBS surfaces
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginNURBSObject(string name);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setKnotDomain(double umin, double umax, double vmin, double vmax);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setOrderUV(int u, int v);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addUKnot(double k);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addVKnot(double k);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addControlPoint(double x, double y, double z, double w);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endNURBSObject(out uint id, [MarshalAs(UnmanagedType.I1)] bool place);

        // Trim loops of the current surface
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void beginTrim();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimCurve(uint edgeCount, uint inside);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTrimDomain(double min, double max);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setTrimOrder(uint order);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimNumKnots(uint count);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimKnot(double k);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addTrimControlPoint(double u, double v, double w);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endTrim();

        // Instances, groups and state
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginInstanceObject(string name);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setInstanceId(int id);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endInstanceObject();
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginGroup(string name);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endGroup();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setFlags(uint flags);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setAttribute([MarshalAs(UnmanagedType.LPUTF8Str)] string name,
                                               [MarshalAs(UnmanagedType.LPUTF8Str)] string value);
        // m16: a 4x4 matrix, row after row.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void transform(double[] m16);

        // Lights, camera, animations
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addPointLight(string name, float power, float[] rgb);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addIesLight(string name, string iesPath);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void addLineLight(string name, float power, float width, float height);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginCamera(string name);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setCamera(float px, float py, float pz, float dx, float dy, float dz,
                                            float ux, float uy, float uz,
                                            [MarshalAs(UnmanagedType.I1)] bool orthographic, float fov);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endCamera();
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void beginAnimation(string name, float start, float duration,
                                                 [MarshalAs(UnmanagedType.I1)] bool interpolate);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setFolder(string folder);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addFrame(uint timeStamp, double[] m16);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void endAnimation();
        // Counts are numbers of scalars; the normal and texture arrays may be null.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void addFrameDeformable(uint frame, float[] vertices, int nv, uint[] triangles, int nt,
                                                     float[] normals, int nn, uint[] normalIndices, int nni,
                                                     float[] uvs, int nuv, uint[] uvIndices, int nuvi,
                                                     uint material, uint flags);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void insertDeformableAnimation([MarshalAs(UnmanagedType.LPUTF8Str)] string name,
                                                            float start, float duration,
                                                            int[] stamps, int count, uint flags);

        // Materials, by the host's number
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setDiffuse(uint n, string name, float r, float g, float b);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setPlastic(uint n, string name, float r, float g, float b);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setMetal(uint n, string name, float r, float g, float b);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setGlass(uint n, string name, float r, float g, float b);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setEmissive(uint n, string name);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern void setGeneric(uint n, string name, string texture,
                                             [MarshalAs(UnmanagedType.I1)] bool blend, string bump,
                                             float r, float g, float b);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void setMaterial(uint n);

        // Live RayDeck. error: a buffer of errorSize bytes for the failure text (UTF-8).
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int connectToRaydeck(string model, [Out] byte[] error, int errorSize, uint up, float scale,
                                                  uint minMajor, uint maxMajor,
                                                  [MarshalAs(UnmanagedType.I1)] bool anyInstance, string camera,
                                                  uint id, [MarshalAs(UnmanagedType.LPUTF8Str)] string hostVersion);
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Unicode)]
        public static extern int probeRayDeck(string model, uint minMajor, uint maxMajor,
                                              [MarshalAs(UnmanagedType.I1)] bool anyInstance,
                                              [MarshalAs(UnmanagedType.I1)] out bool modelLoaded);
        // The text goes back through freeMemory; TakeText does both.
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr findResourcePath(int major);
    }
}
