#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/: a few small inputs of each target's format.

The host-call seeds follow the decoder of host_calls_fuzzer.cpp: one byte picks a call (its
number in the decoder's switch), then each argument in the order the decoder reads it.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


class Calls:
    OPS = {name: i for i, name in enumerate("""
        getVersion closeFile disconnect openFile setProgress freeMemory
        beginTriangleObject addVertex addNormal addUV addTriangle addNormalIndex addUVIndex
        setTriangleObjectFlags endTriangleObject
        beginNURBSObject setKnotDomain setOrderUV addUKnot addVKnot addControlPoint endNURBSObject
        beginTrim addTrimCurve setTrimDomain setTrimOrder addTrimNumKnots addTrimKnot
        addTrimControlPoint endTrim
        beginInstanceObject setInstanceId endInstanceObject beginGroup endGroup setFlags
        setAttribute transform
        addPointLight addIesLight addLineLight beginCamera setCamera endCamera
        beginAnimation setFolder addFrame endAnimation addFrameDeformable insertDeformableAnimation
        setDiffuse setPlastic setMetal setGlass setEmissive setGeneric setMaterial
        """.split())}

    def __init__(self):
        self.out = bytearray()

    def op(self, name):
        self.out.append(self.OPS[name])
        return self

    def byte(self, v):
        self.out.append(v & 0xFF)
        return self

    def uint(self, v):
        self.out += struct.pack("<I", v & 0xFFFFFFFF)
        return self

    def f32(self, v):
        self.out += struct.pack("<f", v)
        return self

    def f64(self, v):
        # flag byte 0: a full 64-bit pattern follows
        self.out.append(0)
        self.out += struct.pack("<d", v)
        return self

    def wide(self, text):
        self.out.append(2)  # a short text
        self.out.append(len(text))
        for ch in text:
            self.out += struct.pack("<H", ord(ch))
        return self

    def narrow(self, text):
        self.out.append(1)  # not null
        self.out.append(len(text))
        self.out += text.encode()
        return self

    def matrix(self, values):
        self.out.append(1)  # not null
        for v in values:
            self.out.append(0)  # a full value follows
            self.f64(v)
        return self

    # ---- whole calls ----
    def open_scene(self, path=8):  # 8: the null device, 0: a scratch file
        return self.op("openFile").byte(path).uint(1).f32(0.001).wide("cam").uint(7)

    def vertex(self, x, y, z):
        return self.op("addVertex").f32(x).f32(y).f32(z)

    def triangle(self, a, b, c):
        return self.op("addTriangle").byte(a).byte(b).byte(0).byte(c)

    def end(self, name, place):
        return self.op(name).byte(1).byte(1 if place else 0)


IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def host_call_seeds():
    mesh = Calls().open_scene(0).op("beginTriangleObject").wide("part")
    mesh.vertex(0, 0, 0).vertex(1, 0, 0).vertex(0, 1, 0).triangle(0, 1, 2)
    mesh.op("addNormal").f32(0).f32(0).f32(1).op("addNormalIndex").byte(0).byte(0).byte(0).byte(0)
    mesh.op("addUV").f32(0).f32(1).op("addUVIndex").byte(0).byte(0).byte(0).byte(0)
    mesh.end("endTriangleObject", True).op("closeFile")

    surface = Calls().open_scene().op("beginNURBSObject").wide("face")
    surface.op("setKnotDomain").f64(0).f64(1).f64(0).f64(1).op("setOrderUV").uint(2).uint(2)
    for k in (0, 0, 1, 1):
        surface.op("addUKnot").f64(k).op("addVKnot").f64(k)
    for x, y in ((0, 0), (1, 0), (0, 1), (1, 1)):
        surface.op("addControlPoint").f64(x).f64(y).f64(0).f64(1)
    surface.op("beginTrim").op("addTrimCurve").uint(1).uint(1)
    surface.op("setTrimDomain").f64(0).f64(1).op("setTrimOrder").uint(2)
    surface.op("addTrimNumKnots").uint(4)
    for k in (0, 0, 1, 1):
        surface.op("addTrimKnot").f64(k)
    surface.op("addTrimControlPoint").f64(0).f64(0).f64(1)
    surface.op("addTrimControlPoint").f64(1).f64(1).f64(1)
    surface.op("endTrim").end("endNURBSObject", False).op("closeFile")

    placed = Calls().open_scene().op("setPlastic").byte(3).wide("red").f32(1).f32(0).f32(0)
    placed.op("setGeneric").byte(4).wide("wood").wide("wood.png").byte(1).wide("").f32(1).f32(1).f32(1)
    placed.op("beginGroup").wide("assembly").op("transform").matrix(IDENTITY)
    placed.op("setFlags").uint(4096).op("setAttribute").narrow("part").narrow("A-1")
    placed.op("beginTriangleObject").wide("m").vertex(0, 0, 0).vertex(1, 0, 0).vertex(0, 1, 0)
    placed.triangle(0, 1, 2).op("setMaterial").byte(0).byte(3).end("endTriangleObject", False)
    placed.op("beginInstanceObject").wide("copy").op("setInstanceId").byte(0).byte(1)
    placed.op("setMaterial").byte(0).byte(4).op("endInstanceObject").op("endGroup")
    placed.op("closeFile")

    staged = Calls().open_scene()
    staged.op("addPointLight").wide("bulb").f32(100).f32(1).f32(0.5).f32(0).byte(1)
    staged.op("addLineLight").wide("tube").f32(40).f32(2).f32(0.1)
    staged.op("addIesLight").wide("spot").wide("spot.ies")
    staged.op("beginAnimation").wide("swing").f32(0).f32(2).byte(1).op("setFolder").wide("anim")
    staged.op("addFrame").uint(0).matrix(IDENTITY).op("addFrame").uint(1000).matrix(IDENTITY)
    staged.op("beginCamera").wide("view").op("setCamera")
    for v in (0, -5, 1, 0, 1, 0, 0, 0, 1):
        staged.f32(v)
    staged.byte(0).f32(45).op("endCamera").op("endAnimation")
    staged.op("setEmissive").byte(1).wide("glow")
    # One deformable frame: a triangle given whole; buffers and counts as the decoder reads them.
    staged.op("addFrameDeformable").uint(2)
    staged.byte(1).byte(9)
    for v in (0, 0, 0, 1, 0, 0, 0, 1, 0):
        staged.byte(1).byte(int(v))
    staged.byte(5)  # the whole count
    staged.byte(1).byte(3)
    for i in (0, 1, 2):
        staged.byte(1).byte(i)
    staged.byte(5)
    for _ in range(4):  # no normals, normal indices, uvs or uv indices
        staged.byte(0).byte(2)
    staged.byte(1).uint(0)
    staged.op("insertDeformableAnimation").narrow("flag").f32(0).f32(1)
    staged.byte(1).byte(1).byte(1).byte(0).byte(5).uint(0)
    staged.op("closeFile")

    return {"mesh": mesh.out, "surface": surface.out, "materials_groups": placed.out,
            "lights_camera_animation": staged.out}


def utf16_reg(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def reg_seeds():
    install = """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\SOFTWARE\\Quorin]
"RayDeckVersion"="RayDeck 11"
"RayDeckActivePath"="/opt/RayDeck 11/"

[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 11]
"BinName"="/bin/sh"
"BinFolder"="/opt/RayDeck 11/bin"
"ResourceFolder"="/tmp"
"TetherPort"=dword:00001388
"TetherMaxPort"="5010"
"""
    machine = """REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\RayDeck 12]
"BinName"="/bin/sh"
"ResourceFolder"="/tmp"
"BinFolder"=hex(2):2f,00,6f,00,70,00,74,00,00,00
"TetherPort"=hex:88,13,00,00
@="default"
"""
    odd = """Windows Registry Editor Version 5.00
; a comment
[-HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 9]
[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 10]
"BinName"=-
"ResourceFolder"="C:\\\\R \\"quoted\\""
"TetherPort"=hex(7):35,00,30,00,00,00,\\
  00,00
"Broken
[HKEY_CLASSES_ROOT\\x]
"""
    # Deep keys near the registry's limits and removals of keys that share a name's start: the
    # input sizes at which reading could grow out of proportion.
    deep = "Windows Registry Editor Version 5.00\n"
    deep += "[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\" + "\\".join(["k" * 40] * 60) + "]\n"
    deep += "".join("[HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck %d]\n" % i for i in range(40))
    deep += "[-HKEY_CURRENT_USER\\SOFTWARE\\Quorin\\RayDeck 1]\n" * 20
    return {"install_utf8.reg": install.encode(), "install_utf16.reg": utf16_reg(install),
            "machine_regedit4.reg": machine.encode("utf-8-sig"), "odd_lines.reg": odd.encode(),
            "deep_keys.reg": deep.encode()}


def number_seeds():
    doubles = [0.0, -0.0, 1.0, 0.1, 1e-7, 123456.5, 999999.5, 1e16, 2.0 ** -1074,
               1.7976931348623157e308, float("inf"), float("nan"), -2.5e-300]
    floats = [0.001, 3.4028234663852886e38, 1.17549435e-38, 0.5, -16777217.0]
    seeds = {"doubles": b"".join(struct.pack("<d", v) for v in doubles)}
    seeds["floats_and_ints"] = b"".join(struct.pack("<f", v) + struct.pack("<i", -7) for v in floats)
    seeds["int_limits"] = struct.pack("<ii", -2 ** 31, 2 ** 31 - 1)
    return seeds


def instance(major, minor, pid, port, wrap=False):
    fields = (f"<version_major>{major}</version_major><version_minor>{minor}</version_minor>"
              f"<process_id>{pid}</process_id><tether_port>{port}</tether_port>")
    if wrap:
        fields = f"<details><more>{fields}</more></details>"
    return f"<raydeck_instance>{fields}</raydeck_instance>"


def instance_seed(choices, low, high, model, instances, scenes):
    parts = [bytes([choices, low, high]) + model.encode(), instances.encode()]
    parts += [scene.encode() for scene in scenes]
    return b"\0".join(parts)


def instance_xml_seeds():
    shows = ('<?xml version="1.0"?><scene><modelsets><modelset name="live 1" modelset="active">'
             '<node name="Bracket"/></modelset></modelsets></scene>')
    empty = '<scene><modelsets><modelset name="live 1"/></modelsets></scene>'
    busy = ('<scene><modelsets><modelset name="old" modelset="inactive"><node name="Bracket"/>'
            '</modelset><modelset modelset="active"><node name="Housing"/></modelset></modelsets></scene>')
    two = ("<raydeck_instances>" + instance(11, 2, 4242, 5000) + instance(12, 0, 4343, 5002) +
           "</raydeck_instances>")
    odd = ("<list>" + instance("  +12abc", "x", "-7", "-1") + instance(9, 1, 77, 0, wrap=True) +
           "<raydeck_instance><version_major>10</version_major></raydeck_instance>" +
           instance(2147483648, 0, 99999999999999999999, 5, wrap=True) + "</list>")
    return {
        "model_and_empty": instance_seed(0, 7, 20, "Bracket", two, [shows, empty]),
        "busy_any_instance": instance_seed(1, 7, 20, "Bracket", two, [busy, busy]),
        "odd_fields": instance_seed(2, 5, 12, "Bracket", odd, [empty, "not xml <", ""]),
        "not_xml": instance_seed(0, 7, 20, "", "<raydeck_instances><unclosed>", []),
    }


def trace_seeds():
    """Trace lines of sceneapi_replay: every kind of field and special value, and broken lines."""
    lines = {
        "frame_and_results": [
            '{"call":"getVersion","buffer4":"1.9"}',
            '{"call":"openFile","path":"d1.rdscene","up":1,"scale":0.001,"camera":"",'
            '"file_id":42,"result":0}',
            '{"call":"findResourcePath","major":11,"result":"RD11Settings.xml"}',
            '{"call":"freeMemory","text":3}',
            '{"call":"freeMemory","text":"foreign"}',
            '{"call":"probeRayDeck","model":"m","min_major":9,"max_major":12,'
            '"any_instance":true,"model_loaded":false,"result":-1}',
            '{"call":"connectToRaydeck","model":"m","error":"Failed to ","error_size":10,"up":1,'
            '"scale":1,"min_major":9,"max_major":12,"any_instance":false,"camera":null,"id":3,'
            '"host_version":[200,255],"result":-1}',
            '{"call":"closeFile"}',
        ],
        "special_values": [
            '{"call":"addVertex","x":"nan","y":"-inf","z":-0.0}',
            '{"call":"addUKnot","k":"nan:0x7ff0000000000001"}',
            '{"call":"addUV","u":3.4028235e+38,"v":1e-45}',
            r'{"call":"beginGroup","name":"a\ud800b\\\u005c\udc00\ud83d\ude00"}',
            '{"call":"setAttribute","name":"caf\u00e9","value":[255,254]}',
        ],
        "arrays": [
            '{"call":"endTriangleObject","id_in":0,"id":1,"place":true}',
            '{"call":"transform","m16":[1,0,0,5,0,1,0,0,0,0,1,0,0,0,0,1]}',
            '{"call":"addPointLight","name":"p","power":12.7,"rgb":null}',
            '{"call":"addFrameDeformable","frame":7,"vertices":[0,0,0,1,0,0,0,1,0],"nv":9,'
            '"triangles":[],"nt":-3,"normals":null,"nn":12,"normal_indices":[0,1],"nni":2,'
            '"uvs":[],"nuv":0,"uv_indices":null,"nuvi":0,"material":1,"flags":2}',
            '{"call":"insertDeformableAnimation","name":"Flag","start":0,"duration":1,'
            '"stamps":[0,40],"count":2,"flags":0}',
        ],
        "format2_calls": [
            '{"trace_format":"2.0","library":"11.3.0","platform":"linux-x86_64"}',
            '{"call":"getVersion","buffer4":""}',
            '{"returned":"getVersion","buffer4":"1.9"}',
            '{"call":"endTriangleObject","id":0,"place":true}',
            '{"returned":"endTriangleObject","id":1}',
            '{"call":"probeRayDeck","model":[109,55296],"min_major":9,"max_major":12,'
            '"any_instance":true,"model_loaded":false}',
            '{"returned":"probeRayDeck","model_loaded":null,"result":-1}',
            '{"call":"addUV","v":"-nan","u":"nan:0xffc00001"}',
            '{"call":"findResourcePath","major":11}',
        ],
        "format2_malformed": [
            '{"trace_format":"3.1","library":"12.0.0","platform":"linux-x86_64"}',
            '{"call":"addVertex","x":1,"x":2,"y":2,"z":3}',
            '{"call":"addPointLight","name":"l","power":1,"rgb":[[1],2,3]}',
            '{"returned":"endGroup"}',
            '{"call":"addUKnot","k":1e400}',
        ],
        "malformed": [
            '{"call":"addVertex","x":1,"y":',
            '{"call":"addVertices","x":1}',
            '{"call":"setMaterial","n":"1"}',
            '{"call":"insertDeformableAnimation","name":"f","start":0,"duration":1,'
            '"stamps":[1],"count":2147483647,"flags":0}',
            '[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]',
        ],
    }
    return {name: ("\n".join(text) + "\n").encode() for name, text in lines.items()}


def scene_reader_seeds():
    """Scene texts as the library writes them: each kind of block, one binary array, faults."""
    header = ("//---quorin:dal:7---\n//---import:dal:1---\n//---id:1---\n"
              "// This is a RayDeck scene file\n\n#print \"RayDeck SceneApi oo\"\nversion 9\n\n"
              "load \"kivrtopt.so\" {\n \"import_up_vector\" 1,\n \"meter_scale\" 0.001,\n}\n")
    material = ("\n#define material \"Red\" {\n surface  \"kiv_plastic_simple\" {\n"
                "  \"diffuse\" 0.8 0.05 0.05,\n } \n flags 4096\n}\n"
                "\n#define material \"Oak\" {\n #define shader 1 texture2_rgb {\n"
                "  \"texture\" \"oak.png\",\n }\n #define shader 2 kiv_diffuse {\n"
                "  \"diffuse\" ! 1,\n  \"diffuse\" 0.5 0.4 0.2,\n }\n"
                " #define shader 3 kiv_bumpmap {\n  \"bumpmap\" 1,\n  \"shader\" 2,\n }\n"
                " surface 3\n flags 4096\n}\n")
    mesh = ("\ngroup \"Assembly\" {\n transform 1 0 0 150 0 1 0 0 0 0 1 0 0 0 0 1\n"
            " #define object \"Block\" {\n  id 1\n  flags 0\n  geometry \"triangles\" {\n"
            "   \"vertices\" [ 0 0 0,1 0 0,0 1 0,1 1 0 ] ,\n   \"triangles\" [ 0,1,2,1,3,2 ] ,\n"
            "   \"triangles_uv\" [ 0,1,2,1,3,2 ] ,\n   \"uv_tex\" [ 0,0,1,0,0,1,1,1 ] ,\n"
            "   \"triangles_norm\" [ 0,0,0,0,0,0 ] ,\n   \"normals\" [ 0 0 1 ] ,\n  }\n }\n"
            " object \"Block\" {\n  flags 0\n  geometry \"instance\" {\n   \"id\" 1,\n  }\n"
            "  material \"Oak\"\n }\n}\n")
    nurbs = ("#define object \"Disc\" {\n id 2\n geometry \"nurbs\" {\n"
             "  \"umin\" -8.0000000000000000,\n  \"umax\" 8.0000000000000000,\n"
             "  \"vmin\" -8.0000000000000000,\n  \"vmax\" 8.0000000000000000,\n"
             "  \"uorder\" 2.0000000000000000,\n  \"vorder\" 2.0000000000000000,\n"
             "  \"uknot\" [ -8,-8,8,8 ] ,\n  \"vknot\" [ -8,-8,8,8 ] ,\n"
             "  \"Pw\" [ -8,-8,0,1,8,-8,0,1,-8,8,0,1,8,8,0,1 ] ,\n"
             "  \"trim_nedges\" [ 1 ] ,\n  \"trim_inside\" [ 1 ] ,\n  \"edge_order\" [ 3 ] ,\n"
             "  \"edge_nknots\" [ 10 ] ,\n  \"edge_min\" [ 0 ] ,\n  \"edge_max\" [ 6.283185307179586 ] ,\n"
             "  \"edge_knot\" [ 0,0,0,2.0943951023931957,2.0943951023931957,4.1887902047863914,"
             "4.1887902047863914,6.283185307179586,6.283185307179586,6.283185307179586 ] ,\n"
             "  \"edge_uvw\" [ 8,0,1,8,13.856406460551021,0.5,-4,6.928203230275507,1,-16,0,0.5,"
             "-4,-6.928203230275507,1,8,-13.856406460551021,0.5,8,0,1 ] ,\n }\n}\n"
             "object \"Disc\" {\n geometry \"instance\" {\n  \"id\" 2,\n }\n material \"Red\"\n}\n")
    camera = ("\nobject \"Lamp\" {\n geometry \"triangles\" {\n"
              "  \"vertices\" [ 0 0 0,0.001 0.001 0.001,0.002 0.002 0.002 ] ,\n"
              "  \"triangles\" [ 0,1,2 ] ,\n }\n material \"Lamp\" {\n"
              "  surface   \"kiv_point_light\" {\n   \"lumen\" on,\n   \"power\" 800,\n"
              "   \"color\" 1 0.9 0.75,\n  }  \n }\n}\n"
              "\ncamera \"View\" {\n projection \"perspective\"\n fov 40\n"
              " reflection map   \"kiv_envmap\" {\n   \"texture\" \"startup.hdr\",\n  }\n"
              " position 0 -5 1.5\n direction 0 1 -0.3\n up 0 0 1\n"
              " animation \"fbx_animation_2\"  \"Orbit\" {\n  \"start_time\" 0,\n"
              "  \"timestamps\" [ 0,1000 ] ,\n  \"matrices\" [   1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ,\n"
              "  0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1 \n] ,\n  \"interpolate\" on,\n }\n}\n")
    binary = bytearray(b'object "B" {\n geometry "triangles" {\n  "vertices" [ ')
    binary += bytes([1, 2, 3, ord("c"), 9, 0, 0, 0]) + struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    binary += b'] ,\n  "triangles" [ ' + bytes([1, 2, 3, ord("i"), 3, 0, 0, 0])
    binary += struct.pack("<3i", 0, 1, 2) + b'] ,\n }\n material "x" {\n }\n}\n'
    return {
        "mesh": (header + material + mesh).encode(),
        "nurbs": (header + material + nurbs).encode(),
        "lights_camera": (header + camera).encode(),
        "binary_arrays": bytes(binary),
        "faults": (header + "#error \"No triangles defined\"\ngroup xX612262 {\n"
                   " object \"o\" {\n  geometry \"instance\" {\n   \"id\" 9,\n  }\n"
                   "  material \"none\"\n }\n").encode(),
    }


def main():
    for target, seeds in (("host_calls_fuzzer", host_call_seeds()),
                          ("trace_reader_fuzzer", trace_seeds()),
                          ("reg_file_fuzzer", reg_seeds()),
                          ("number_format_fuzzer", number_seeds()),
                          ("instance_xml_fuzzer", instance_xml_seeds()),
                          ("scene_reader_fuzzer", scene_reader_seeds())):
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(bytes(data))


if __name__ == "__main__":
    main()
