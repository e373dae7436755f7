// The demo scene of examples/demo_export written from .NET through the SceneApiWrapper assembly
// (bindings/dotnet): the same host calls, so the same scene apart from the banner's build time
// stamp.
//
//   DemoExport.exe [scene-file]      (default: demo.rdscene)
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using SceneApiWrapper;
using static SceneApiWrapper.SceneApi;

public static class DemoExport
{
    const uint Matte = 1, Red = 2, Steel = 3, Glass = 4, Lamp = 5, Oak = 6, Sand = 7;

    // Two triangles per face, outward, as corner indices of AddBoxVertices.
    static readonly uint[][] BoxFaces = {
        new uint[] {0, 2, 3, 0, 3, 1},  // -z
        new uint[] {4, 5, 7, 4, 7, 6},  // +z
        new uint[] {0, 1, 5, 0, 5, 4},  // -y
        new uint[] {2, 6, 7, 2, 7, 3},  // +y
        new uint[] {0, 4, 6, 0, 6, 2},  // -x
        new uint[] {1, 3, 7, 1, 7, 5},  // +x
    };

    public static int Main(string[] args)
    {
        string path = args.Length > 0 ? args[0] : "demo.rdscene";
        // Every declaration must find its function in the library before anything is written.
        int bound = 0;
        foreach (MethodInfo method in typeof(SceneApi).GetMethods(BindingFlags.Public | BindingFlags.Static))
        {
            if (method.GetCustomAttribute<DllImportAttribute>() == null) continue;
            Marshal.Prelink(method);
            ++bound;
        }
        try
        {
            using (new Scene(path, 1, 0.001f, "", 42))
            {
                setProgress("geometry", 0.25f);
                WriteGeometryAndMaterials();
                setProgress("lights", 0.75f);
                WriteLightsCameraAnimation();
            }
        }
        catch (SceneApiException e)
        {
            Console.Error.WriteLine("DemoExport: " + e.Message);
            return 1;
        }
        Console.WriteLine("DemoExport: wrote {0} (scene interface {1}, {2} functions bound)", path,
                          Scene.InterfaceVersion, bound);
        return 0;
    }

    static void DefineMaterials()
    {
        setDiffuse(Matte, "Matte grey", 0.6f, 0.6f, 0.6f);
        setPlastic(Red, "Red plastic", 0.8f, 0.05f, 0.05f);
        setMetal(Steel, "Brushed steel", 0.7f, 0.72f, 0.75f);
        setGlass(Glass, "Window glass", 0.9f, 0.95f, 0.9f);
        setEmissive(Lamp, "Lamp");
        setGeneric(Oak, "Oak", "textures/oak.png", false, "textures/oak_bump.png", 0.55f, 0.4f, 0.25f);
        setGeneric(Sand, "Sand", "", false, "", 0.85f, 0.75f, 0.55f);
    }

    // The eight corners of an axis-aligned box, bit 0 of the index choosing x, bit 1 y, bit 2 z.
    static void AddBoxVertices(float sx, float sy, float sz)
    {
        for (uint i = 0; i < 8; ++i)
            addVertex((i & 1) != 0 ? sx : 0.0f, (i & 2) != 0 ? sy : 0.0f, (i & 4) != 0 ? sz : 0.0f);
    }

    static uint PlainBox(string name, float sx, float sy, float sz, uint material, bool place)
    {
        beginTriangleObject(name);
        AddBoxVertices(sx, sy, sz);
        foreach (uint[] face in BoxFaces)
        {
            addTriangle(face[0], face[1], face[2]);
            addTriangle(face[3], face[4], face[5]);
        }
        setMaterial(material);
        endTriangleObject(out uint id, place);
        return id;
    }

    // A box with one normal per face and the texture square on every face, both by index.
    static void TexturedBox(string name, float size, uint material)
    {
        beginTriangleObject(name);
        AddBoxVertices(size, size, size);
        float[,] normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int n = 0; n < 6; ++n) addNormal(normals[n, 0], normals[n, 1], normals[n, 2]);
        addUV(0, 0);
        addUV(1, 0);
        addUV(1, 1);
        addUV(0, 1);
        for (uint f = 0; f < BoxFaces.Length; ++f)
        {
            uint[] face = BoxFaces[f];
            addTriangle(face[0], face[1], face[2]);
            addNormalIndex(f, f, f);
            addUVIndex(0, 1, 2);
            addTriangle(face[3], face[4], face[5]);
            addNormalIndex(f, f, f);
            addUVIndex(0, 2, 3);
        }
        setTriangleObjectFlags(0);
        setMaterial(material);
        endTriangleObject(out uint _, true);
    }

    static void Quad(string name, float sx, float sy, float z, uint material)
    {
        beginTriangleObject(name);
        addVertex(0, 0, z);
        addVertex(sx, 0, z);
        addVertex(sx, sy, z);
        addVertex(0, sy, z);
        addTriangle(0, 1, 2);
        addTriangle(0, 2, 3);
        setMaterial(material);
        endTriangleObject(out uint _, true);
    }

    // A closed loop of straight edges through the given parameter-space corners.
    static void StraightLoop(double[,] corners, uint inside)
    {
        int n = corners.GetLength(0);
        addTrimCurve((uint)n, inside);
        for (int i = 0; i < n; ++i)
        {
            int j = (i + 1) % n;
            setTrimDomain(0, 1);
            setTrimOrder(2);
            addTrimNumKnots(4);
            foreach (double k in new double[] {0, 0, 1, 1}) addTrimKnot(k);
            addTrimControlPoint(corners[i, 0], corners[i, 1], 1);
            addTrimControlPoint(corners[j, 0], corners[j, 1], 1);
        }
    }

    // A bilinear face of 120 x 80 with its outer boundary and a diamond-shaped hole.
    static void TrimmedFace()
    {
        beginNURBSObject("Cover plate");
        setKnotDomain(0, 1, 0, 1);
        setOrderUV(2, 2);
        foreach (double k in new double[] {0, 0, 1, 1}) addUKnot(k);
        foreach (double k in new double[] {0, 0, 1, 1}) addVKnot(k);
        addControlPoint(0, 0, 30, 1);
        addControlPoint(120, 0, 30, 1);
        addControlPoint(0, 80, 30, 1);
        addControlPoint(120, 80, 30, 1);
        beginTrim();
        StraightLoop(new double[,] {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1);
        StraightLoop(new double[,] {{0.5, 0.3}, {0.7, 0.5}, {0.5, 0.7}, {0.3, 0.5}}, 0);
        endTrim();
        setMaterial(Red);
        endNURBSObject(out uint _, true);
    }

    static void WriteGeometryAndMaterials()
    {
        DefineMaterials();
        beginGroup("Assembly");
        setAttribute("part number", "DK-100");
        PlainBox("Floor", 400, 300, 2, Sand, true);
        uint plate = PlainBox("Base plate", 120, 80, 10, Steel, true);
        TexturedBox("Block", 40, Oak);
        Quad("Window", 60, 40, 50, Glass);
        Quad("Lamp panel", 20, 20, 90, Lamp);
        TrimmedFace();
        // The base plate once more, moved 150 along x.
        beginGroup("Second base");
        transform(new double[] {1, 0, 0, 150, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        beginInstanceObject("Base plate copy");
        setInstanceId((int)plate);
        setMaterial(Matte);
        endInstanceObject();
        endGroup();
        endGroup();
    }

    // A 4x4 matrix, row after row, that turns about z (cosine c, sine s) and moves by (x, y, z).
    static double[] Placement(double c, double s, double x, double y, double z)
    {
        return new double[] {c, 0.0 - s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    }

    static void WriteLightsCameraAnimation()
    {
        addPointLight("Desk lamp", 800.0f, new float[] {1.0f, 0.9f, 0.75f});
        addIesLight("Ceiling spot", "lights/spot_30deg.ies");
        addLineLight("Light strip", 1200.0f, 1.5f, 0.1f);

        // The camera circles the scene in quarter turns; the animation is current while the
        // camera ends, so the camera block carries it.
        double[] cosines = {1, 0, -1, 0, 1};
        double[] sines = {0, 1, 0, -1, 0};
        beginAnimation("Camera orbit", 0.0f, 4.0f, true);
        for (uint i = 0; i < 5; ++i) addFrame(i * 1000, Placement(cosines[i], sines[i], 0, 0, 0));
        beginCamera("Demo camera");
        setCamera(0.0f, -5.0f, 1.5f, 0.0f, 1.0f, -0.3f, 0.0f, 0.0f, 1.0f, false, 40.0f);
        endCamera();

        // A part that swings back and forth.
        beginAnimation("Arm swing", 0.0f, 2.0f, true);
        setFolder("Assembly/Arm");
        double[] angles = {-0.5, 0.5, -0.5};
        for (uint i = 0; i < 3; ++i)
            addFrame(i * 1000, Placement(Math.Cos(angles[i]), Math.Sin(angles[i]), 0.2, 0, 0.8));
        endAnimation();

        // A flag whose free edge waves: three whole meshes of a quad of two triangles.
        setMetal(900, "Flag cloth", 0.8f, 0.1f, 0.1f);
        uint[] triangles = {0, 1, 2, 0, 2, 3};
        float[] normals = {0, -1, 0};
        uint[] normalIndices = {0, 0, 0, 0, 0, 0};
        float[] uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        uint[] uvIndices = {0, 1, 2, 0, 2, 3};
        float[] wave = {0.0f, 0.15f, -0.15f};
        for (uint frame = 0; frame < 3; ++frame)
        {
            float y = wave[frame];
            float[] vertices = {0, 0, 0, 1, y, 0, 1, y, 0.6f, 0, 0, 0.6f};
            addFrameDeformable(frame, vertices, 12, triangles, 6, normals, 3, normalIndices, 6, uvs, 8,
                               uvIndices, 6, 900, 0);
        }
        insertDeformableAnimation("Flag", 0.0f, 1.0f, new int[] {0, 500, 1000}, 3, 0);
    }
}
