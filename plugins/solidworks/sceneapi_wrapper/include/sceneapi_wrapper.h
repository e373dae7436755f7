/* sceneapi_wrapper: the host interface through which a CAD add-in hands its model to RayDeck,
 * either as a scene text file (openFile ... closeFile) or live (connectToRaydeck ... disconnect).
 * Usable from C and C++. All functions run on the caller's thread; call from one thread at a time.
 */
#ifndef SCENEAPI_WRAPPER_H
#define SCENEAPI_WRAPPER_H

/* C needs bool and the text type from headers; on Windows these are freestanding ones, so that
 * a host needs no particular C runtime's headers. */
#ifndef __cplusplus
#include <stdbool.h>
#if defined(_WIN32)
#include <stddef.h>
#else
#include <uchar.h>
#endif
#endif

#if defined(_WIN32)
typedef wchar_t kiv_wchar; /* NUL-terminated UTF-16 */
#define SCENEAPI_CALL __stdcall
#if defined(SCENEAPI_WRAPPER_BUILDING)
#define SCENEAPI_EXPORT __declspec(dllexport)
#elif defined(SCENEAPI_WRAPPER_STATIC)
#define SCENEAPI_EXPORT
#else
#define SCENEAPI_EXPORT __declspec(dllimport)
#endif
#else
typedef char16_t kiv_wchar; /* NUL-terminated UTF-16 */
#define SCENEAPI_CALL
#define SCENEAPI_EXPORT __attribute__((visibility("default")))
#endif

#define SCENEAPI_FN(ret) SCENEAPI_EXPORT ret SCENEAPI_CALL
/* The same for the library's extensions beside the 60 host functions. */
#define SCENEAPI_EXTENSION(ret) SCENEAPI_EXPORT ret SCENEAPI_CALL

#ifdef __cplusplus
extern "C" {
#endif

/* One line a declaration, "SCENEAPI_FN(type) name(...)", with one line of documentation above
 * it: the export checks and the bindings read the names from these lines. */
/* clang-format off */
/* Scene file and frame */
/** Opens a scene text file ("-" for the standard output); 0 on success, -1 when it cannot be opened. */
SCENEAPI_FN(int) openFile(const kiv_wchar* path, void* unused, unsigned up, float scale, const kiv_wchar* camera, unsigned file_id);
/** Ends the open scene: closes the file or the live connection, empties the material table. */
SCENEAPI_FN(void) closeFile(void);
/** The same as closeFile. */
SCENEAPI_FN(void) disconnect(void);
/** Writes the scene-interface version "1.9" and a NUL into a buffer of at least 4 bytes. */
SCENEAPI_FN(void) getVersion(char* buffer4);
/** Reports progress of the export to the scene. */
SCENEAPI_FN(void) setProgress(const kiv_wchar* name, float fraction);
/** Releases a text returned by findResourcePath. */
SCENEAPI_FN(void) freeMemory(char* text);

/* Triangle meshes */
/** Starts a triangle mesh. */
SCENEAPI_FN(void) beginTriangleObject(const kiv_wchar* name);
/** Appends a vertex to the current mesh. */
SCENEAPI_FN(void) addVertex(float x, float y, float z);
/** Appends a normal to the current mesh. */
SCENEAPI_FN(void) addNormal(float x, float y, float z);
/** Appends a texture coordinate to the current mesh. */
SCENEAPI_FN(void) addUV(float u, float v);
/** Appends a triangle (three vertex indices) to the current mesh. */
SCENEAPI_FN(void) addTriangle(unsigned a, unsigned b, unsigned c);
/** Appends three normal indices for a triangle of the current mesh. */
SCENEAPI_FN(void) addNormalIndex(unsigned a, unsigned b, unsigned c);
/** Appends three texture-coordinate indices for a triangle of the current mesh. */
SCENEAPI_FN(void) addUVIndex(unsigned a, unsigned b, unsigned c);
/** Sets the object flags of the current mesh. */
SCENEAPI_FN(void) setTriangleObjectFlags(unsigned flags);
/** Writes the current mesh as a definition (placed too when asked) and returns its identifier. */
SCENEAPI_FN(void) endTriangleObject(unsigned* id, bool place);

/* NURBS surfaces */
/** Starts a NURBS surface. */
SCENEAPI_FN(void) beginNURBSObject(const kiv_wchar* name);
/** Sets the parameter domain of the current surface. */
SCENEAPI_FN(void) setKnotDomain(double umin, double umax, double vmin, double vmax);
/** Sets the orders in u and v of the current surface. */
SCENEAPI_FN(void) setOrderUV(int u, int v);
/** Appends a u knot to the current surface. */
SCENEAPI_FN(void) addUKnot(double k);
/** Appends a v knot to the current surface. */
SCENEAPI_FN(void) addVKnot(double k);
/** Appends a weighted control point to the current surface. */
SCENEAPI_FN(void) addControlPoint(double x, double y, double z, double w);
/** Writes the current surface as a definition (placed too when asked) and returns its identifier. */
SCENEAPI_FN(void) endNURBSObject(unsigned* id, bool place);

/* Trim loops of the current surface */
/** Starts the trim loops of the current surface. */
SCENEAPI_FN(void) beginTrim(void);
/** Starts a trim loop of edge_count edges. */
SCENEAPI_FN(void) addTrimCurve(unsigned edge_count, unsigned inside);
/** Sets the parameter range of the next trim edge. */
SCENEAPI_FN(void) setTrimDomain(double min, double max);
/** Sets the order of the next trim edge. */
SCENEAPI_FN(void) setTrimOrder(unsigned order);
/** Sets the knot count of the next trim edge. */
SCENEAPI_FN(void) addTrimNumKnots(unsigned count);
/** Appends a knot of the current trim edge. */
SCENEAPI_FN(void) addTrimKnot(double k);
/** Appends a control point (u, v, w) of the current trim edge. */
SCENEAPI_FN(void) addTrimControlPoint(double u, double v, double w);
/** Attaches the trim loops to the current surface. */
SCENEAPI_FN(void) endTrim(void);

/* Instances, groups and state */
/** Starts a placed instance of a mesh or surface already written. */
SCENEAPI_FN(void) beginInstanceObject(const kiv_wchar* name);
/** Names the definition the current instance refers to. */
SCENEAPI_FN(void) setInstanceId(int id);
/** Writes the current instance. */
SCENEAPI_FN(void) endInstanceObject(void);
/** Opens a group. */
SCENEAPI_FN(void) beginGroup(const kiv_wchar* name);
/** Closes the innermost group. */
SCENEAPI_FN(void) endGroup(void);
/** Writes object flags at the current point of the scene. */
SCENEAPI_FN(void) setFlags(unsigned flags);
/** Writes an attribute; both texts are passed on byte for byte. */
SCENEAPI_FN(void) setAttribute(const char* name, const char* value);
/** Multiplies the current transform by a 4x4 matrix given row after row. */
SCENEAPI_FN(void) transform(const double* m16);

/* Lights, camera, animations */
/** Writes a point light of the given power and colour. */
SCENEAPI_FN(void) addPointLight(const kiv_wchar* name, float power, const float* rgb);
/** Writes an IES light from an IES file. */
SCENEAPI_FN(void) addIesLight(const kiv_wchar* name, const kiv_wchar* ies_path);
/** Writes a rectangular line light of the given power and size. */
SCENEAPI_FN(void) addLineLight(const kiv_wchar* name, float power, float width, float height);
/** Starts the camera. */
SCENEAPI_FN(void) beginCamera(const kiv_wchar* name);
/** Sets the current camera's placement and projection. */
SCENEAPI_FN(void) setCamera(float px, float py, float pz, float dx, float dy, float dz, float ux, float uy, float uz, bool orthographic, float fov);
/** Writes the current camera, with the current animation if one is open. */
SCENEAPI_FN(void) endCamera(void);
/** Starts a rigid-body animation. */
SCENEAPI_FN(void) beginAnimation(const kiv_wchar* name, float start, float duration, bool interpolate);
/** Sets the folder of the current animation. */
SCENEAPI_FN(void) setFolder(const kiv_wchar* folder);
/** Appends a key frame (time stamp and 4x4 matrix, row after row) to the current animation. */
SCENEAPI_FN(void) addFrame(unsigned time_stamp, const double* m16);
/** Writes the current animation. */
SCENEAPI_FN(void) endAnimation(void);
/** Keeps one frame mesh of a deformable animation; counts are numbers of scalars. */
SCENEAPI_FN(void) addFrameDeformable(unsigned frame, const float* vertices, int nv, const unsigned* triangles, int nt,
                                     const float* normals, int nn, const unsigned* normal_indices, int nni,
                                     const float* uvs, int nuv, const unsigned* uv_indices, int nuvi,
                                     unsigned material, unsigned flags);
/** Writes the deformable animation with every frame kept so far. */
SCENEAPI_FN(void) insertDeformableAnimation(const char* name, float start, float duration, const int* stamps, int count, unsigned flags);

/* Materials, by the host's number */
/** Defines a diffuse material. */
SCENEAPI_FN(void) setDiffuse(unsigned n, const kiv_wchar* name, float r, float g, float b);
/** Defines a plastic material. */
SCENEAPI_FN(void) setPlastic(unsigned n, const kiv_wchar* name, float r, float g, float b);
/** Defines a metal material. */
SCENEAPI_FN(void) setMetal(unsigned n, const kiv_wchar* name, float r, float g, float b);
/** Defines a glass material with the given transmission colour. */
SCENEAPI_FN(void) setGlass(unsigned n, const kiv_wchar* name, float r, float g, float b);
/** Defines an emissive material. */
SCENEAPI_FN(void) setEmissive(unsigned n, const kiv_wchar* name);
/** Defines a textured, optionally bumped material. */
SCENEAPI_FN(void) setGeneric(unsigned n, const kiv_wchar* name, const kiv_wchar* texture, bool blend, const kiv_wchar* bump, float r, float g, float b);
/** Gives the material of that number to the mesh and surface under construction. */
SCENEAPI_FN(void) setMaterial(unsigned n);

/* Live RayDeck */
/** Streams the scene into a running (or launched) RayDeck; 0 on success, -1 with a failure text in error. */
SCENEAPI_FN(int) connectToRaydeck(const kiv_wchar* model, char* error, int error_size, unsigned up, float scale,
                                  unsigned min_major, unsigned max_major, bool any_instance, const kiv_wchar* camera,
                                  unsigned id, const char* host_version);
/** 0 when a suitable RayDeck runs (model_loaded tells whether it shows the model), -1 otherwise. */
SCENEAPI_FN(int) probeRayDeck(const kiv_wchar* model, unsigned min_major, unsigned max_major, bool any_instance, bool* model_loaded);
/** Path of the settings file of a RayDeck version; release it with freeMemory. */
SCENEAPI_FN(char*) findResourcePath(int major);

/* Extension */
/** Copies the calling thread's last failure text (UTF-8) and a NUL into the buffer, cut to fit; returns its length. */
SCENEAPI_EXTENSION(int) getErrorText(char* buffer, int size);
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* SCENEAPI_WRAPPER_H */
