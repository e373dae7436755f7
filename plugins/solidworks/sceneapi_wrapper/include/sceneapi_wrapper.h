/** @file
 * @brief The host interface through which a CAD add-in hands its model to RayDeck, either as a
 * scene text file (openFile ... closeFile) or live (connectToRaydeck ... disconnect).
 *
 * Usable from C and C++. All functions run on the caller's thread; call from one thread at a time.
 * The functions come in families, each a section of this reference; what they share:
 *
 * - <b>Call order.</b> A scene is open from a successful openFile or connectToRaydeck until
 *   closeFile or disconnect; every call that describes the model goes between the two. Opening
 *   while a scene is open ends that scene first. An object is built by its begin call, the calls
 *   that add to it, and its end call, which writes it. Objects are built one at a time, except
 *   that groups nest and hold anything, trim loops go inside a NURBS surface, and a camera may
 *   be built inside an animation. A call out of order (a vertex with no mesh begun, an end
 *   without its begin, any model call with no scene open) is not an error the library returns;
 *   the check mode (environment variable SCENEAPI_CHECK=1) reports each such misuse on the
 *   standard error stream and in the log.
 * - <b>Units and coordinates.</b> Coordinates are in the model's own unit; openFile and
 *   connectToRaydeck give the metres per model unit (0.001 for millimetres) and the up axis
 *   (0: y up, 1: z up), which the renderer applies on import. Matrices are 4x4, given as 16
 *   doubles row after row, translation in the last column (elements 3, 7 and 11). Colours are
 *   red, green and blue from 0 to 1. Indices count from 0 in the order the items were added.
 * - <b>Texts and buffers.</b> Wide texts (kiv_wchar) are NUL-terminated UTF-16, converted to
 *   UTF-8 on entry; narrow texts (char) are passed on byte for byte (UTF-8 expected). A null text
 *   is an empty one. Every text and array the host passes is read during the call only: the host
 *   keeps ownership and may free or reuse it on return. What the library hands back lives in the
 *   host's buffers (getVersion, connectToRaydeck, getErrorText), except the text that
 *   findResourcePath allocates, which the host releases with freeMemory.
 * - <b>Threading.</b> The open scene is one for the whole process, with no lock: the host calls
 *   from one thread at a time (any thread, not necessarily the same one each time). Only the
 *   failure text of getErrorText is kept for each thread.
 * - <b>Failures.</b> No function throws or ends the process. A failure is written as one line
 *   "sceneapi_wrapper: \<function\>: \<what\>" on the standard error stream (and the debugger's
 *   output on Windows); a failure to open, close or connect also goes to the log (sceneapi.log in
 *   the RayDeck installation's resource folder) and is kept as the calling thread's failure text
 *   (getErrorText). openFile, connectToRaydeck and probeRayDeck return -1 on failure; the other
 *   functions return nothing.
 */
/** @mainpage sceneapi_wrapper
 * The reference of the exported C functions of sceneapi_wrapper.h for CAD add-in developers: what
 * they share is on the page of the header (sceneapi_wrapper.h), and each function family has a
 * section of its own: @ref frame, @ref meshes, @ref surfaces, @ref trims, @ref structure,
 * @ref scenery, @ref materials, @ref live, and the library's @ref extension.
 */
#ifndef SCENEAPI_WRAPPER_H
#define SCENEAPI_WRAPPER_H

/** @name Version of the library
 * The library's own version, the same as its package's and its shared library's (11.3.0); the
 * scene interface's version that getVersion gives is another, 1.9.
 * @{ */
/** Major version: a change that asks hosts to change. */
#define SCENEAPI_WRAPPER_VERSION_MAJOR 11
/** Minor version: additions that keep every host working. */
#define SCENEAPI_WRAPPER_VERSION_MINOR 3
/** Patch version: corrections only. */
#define SCENEAPI_WRAPPER_VERSION_PATCH 0
/** @} */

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
/** A unit of a wide text: NUL-terminated UTF-16. */
typedef wchar_t kiv_wchar; /* NUL-terminated UTF-16 */
/** The calling convention of the exported functions (__stdcall on Windows). */
#define SCENEAPI_CALL __stdcall
#if defined(SCENEAPI_WRAPPER_BUILDING)
#define SCENEAPI_EXPORT __declspec(dllexport)
#elif defined(SCENEAPI_WRAPPER_STATIC)
#define SCENEAPI_EXPORT
#else
#define SCENEAPI_EXPORT __declspec(dllimport)
#endif
#else
/** A unit of a wide text: NUL-terminated UTF-16. */
typedef char16_t kiv_wchar; /* NUL-terminated UTF-16 */
/** The calling convention of the exported functions (the platform's own elsewhere than Windows). */
#define SCENEAPI_CALL
/** Marks a function the library exports. */
#define SCENEAPI_EXPORT __attribute__((visibility("default")))
#endif

/** Declares one of the 60 host functions. */
#define SCENEAPI_FN(ret) SCENEAPI_EXPORT ret SCENEAPI_CALL
/** Declares one of the library's extensions beside the 60 host functions. */
#define SCENEAPI_EXTENSION(ret) SCENEAPI_EXPORT ret SCENEAPI_CALL

#ifdef __cplusplus
extern "C" {
#endif

/* One line a declaration, "SCENEAPI_FN(type) name(...)", with one line of documentation above
 * it: the export checks and the bindings read the names from these lines. */
/* clang-format off */
/** @defgroup frame Scene file and frame
 *
 * openFile opens a scene text file, closeFile (or disconnect, the same) ends it; getVersion,
 * setProgress and freeMemory serve the host at any time.
 *
 * - Order: openFile first; while a scene is open, a second openFile ends it (its file is
 *   closed whole) before the new file gets its header. closeFile with no scene open does nothing.
 * - Units: up (0: y up, 1: z up) and scale (metres per model unit, above 0) are written into the
 *   scene's import options and applied by the renderer; setProgress's fraction is 0 to 1.
 * - Texts and buffers: path and camera are read during the call; getVersion writes 4 bytes
 *   into the host's buffer; freeMemory takes back a text that findResourcePath allocated.
 * - Failures: openFile returns -1 when the file cannot be opened (the open scene, if any, stays
 *   open) and writes "opening file: \<reason\>" and "sceneapi_wrapper: openFile: could not open
 *   file: "\<path\>"" on the standard error stream; getErrorText gives
 *   <tt>could not open file "\<path\>": \<reason\></tt>. closeFile returns nothing: when the file
 *   could not be written whole (a full disk), it writes "closing file: \<reason\>" and
 *   "sceneapi_wrapper: closeFile: could not close file", logs the failure, and getErrorText
 *   gives <tt>could not close file "\<path\>": \<reason\></tt>; the scene is closed all the same.
*/
/** @{ */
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
/** @} */

/** @defgroup meshes Triangle meshes
 *
 * A mesh is beginTriangleObject, its vertices, normals and texture coordinates, its triangles
 * (with normal and texture indices when it has those), optionally its flags and a material
 * (setMaterial), and endTriangleObject, which writes it.
 *
 * - Order: beginTriangleObject replaces a mesh or instance under construction (dropped
 *   unwritten); the add calls and setMaterial go between begin and end. A mesh may be begun
 *   before its scene is opened; it is written into the scene open at its end.
 * - Units: vertices in model units, normals as directions, texture coordinates u and v as the
 *   texture's own. Triangle, normal and texture indices count the
 *   items of this mesh from 0.
 * - Failures: indices out of range or counts that do not match are written as given (the check
 *   mode reports them); endTriangleObject with no scene open keeps the mesh and writes nothing.
 *   endTriangleObject stores the identifier (from 1, counting meshes and surfaces of the scene)
 *   through id, which setInstanceId refers to.
*/
/** @{ */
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
/** @} */

/** @defgroup surfaces NURBS surfaces
 *
 * A surface is beginNURBSObject, setKnotDomain, setOrderUV, its u and v knots, its control
 * points, optionally trim loops (beginTrim ... endTrim) and a
 * material, then endNURBSObject, which writes it.
 *
 * - Units: control points are x, y, z in model units with a weight w; knots and the domain
 *   are in the surface's parameter space. An order is the degree plus one.
 * - Failures: counts of knots and points that do not fit the orders are written as given (the
 *   check mode reports them); endNURBSObject stores the surface's identifier through id.
*/
/** @{ */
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
/** @} */

/** @defgroup trims Trim loops
 *
 * Between beginTrim and endTrim, inside a surface: each loop is addTrimCurve with its edge count,
 * then for each edge setTrimDomain, setTrimOrder, addTrimNumKnots, its knots and its control
 * points.
 *
 * - Units: trim control points are u, v in the surface's parameter space with a weight w.
 * - Failures: edges that do not match their announced counts are written as given (the check
 *   mode reports them, as it does a trim with no surface begun).
*/
/** @{ */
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
/** @} */

/** @defgroup structure Instances, groups and state
 *
 * Instances place a mesh or surface already written; groups nest the scene; flags, attributes
 * and transforms apply at the current point of the scene.
 *
 * - Order: beginInstanceObject, setInstanceId with an identifier that endTriangleObject or
 *   endNURBSObject gave in this scene, optionally a transform, endInstanceObject. beginGroup ...
 *   endGroup pairs nest and are closed by the host before the scene is; only when the library is
 *   unloaded with a scene open does it end the groups left open.
 * - Units: transform multiplies the current transform by a 4x4 matrix of 16 doubles, row after
 *   row, translation in model units in the last column.
 * - Texts: setAttribute's two texts are passed on byte for byte.
 * - Failures: endGroup with no group open, or an identifier that this scene did not give, is
 *   a misuse that the check mode reports.
*/
/** @{ */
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
/** @} */

/** @defgroup scenery Lights, camera, animations
 *
 * Lights are written at once, one call each. The camera is beginCamera, setCamera, endCamera.
 * A rigid-body animation is beginAnimation, setFolder, its key frames (addFrame), endAnimation;
 * a camera ended while an animation is open carries it. A deformable animation is one
 * addFrameDeformable per frame mesh and insertDeformableAnimation, which writes them all.
 *
 * - Units: positions in model units; the field of view (ignored for an orthographic camera),
 *   light power, start, duration and time stamps are passed to the renderer as given; colours
 *   from 0 to 1.
 * - Buffers: the arrays of addFrameDeformable are copied during the call; its counts are numbers
 *   of scalars (3 per vertex, triangle or normal, 2 per texture coordinate).
 * - Failures: an end with no begin does nothing; counts that do not fit are reported by the check
 *   mode.
*/
/** @{ */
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
/** @} */

/** @defgroup materials Materials
 *
 * A material is defined under the host's number by one of the set calls and given to the mesh
 * and surface under construction by setMaterial. The numbers belong to the open scene: closing
 * it forgets them.
 *
 * - Order: define a material in the open scene before setMaterial names its number (a set call
 *   with no scene open defines nothing).
 * - Units: colours red, green and blue from 0 to 1; texture and bump paths are written as given.
 * - Failures: setMaterial with a number not defined in this scene leaves the object's material
 *   as it was (the check mode reports it).
*/
/** @{ */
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
/** @} */

/** @defgroup live Live RayDeck
 *
 * connectToRaydeck streams the scene into a running RayDeck (launching the installed one when
 * none suits); the calls in between are the same as for a file; disconnect (or closeFile) ends it.
 * probeRayDeck and findResourcePath only ask.
 *
 * - Order: connectToRaydeck ends a scene that is open. After a failed connection, call
 *   disconnect (or open again) before anything else.
 * - Units: as openFile's; min_major and max_major bound the RayDeck versions accepted.
 * - Texts and buffers: connectToRaydeck writes exactly error_size bytes into error on failure:
 *   a shorter text is followed by NUL bytes, a longer one fills the buffer with no NUL.
 *   findResourcePath's text is allocated by the library and released by the host with
 *   freeMemory; without an installation of that version it is the bare file name
 *   ("RD11Settings.xml"), with no folder.
 * - Threading: connectToRaydeck may wait for a renderer to start (up to 30 attempts a second
 *   apart) on the calling thread.
 * - Failures: connectToRaydeck returns -1 with the text in error (for example "Failed to
 *   connect. Could not connect on any known port. ..."), which getErrorText also gives (without
 *   its line end); probeRayDeck returns -1 when nothing suitable runs.
*/
/** @{ */
/** Streams the scene into a running (or launched) RayDeck; 0 on success, -1 with a failure text in error. */
SCENEAPI_FN(int) connectToRaydeck(const kiv_wchar* model, char* error, int error_size, unsigned up, float scale,
                                  unsigned min_major, unsigned max_major, bool any_instance, const kiv_wchar* camera,
                                  unsigned id, const char* host_version);
/** 0 when a suitable RayDeck runs (model_loaded tells whether it shows the model), -1 otherwise. */
SCENEAPI_FN(int) probeRayDeck(const kiv_wchar* model, unsigned min_major, unsigned max_major, bool any_instance, bool* model_loaded);
/** Path of the settings file of a RayDeck version; release it with freeMemory. */
SCENEAPI_FN(char*) findResourcePath(int major);
/** @} */

/** @defgroup extension Extension: the failure text
 * Not one of the 60 host functions: the library's own addition, which a host that needs only the
 * 60 never calls.
 *
 * getErrorText tells why the calling thread's last openFile, closeFile, disconnect (or the close
 * that a new open makes of the scene it replaces) or connectToRaydeck failed: the library's own
 * sentence with the system's reason (for a file, the same as its line in the log after the
 * function's name), for example
 * <tt>could not close file "C:\Temp\model.rdscene": No space left on device</tt>; for a
 * connection, the text that connectToRaydeck puts in its buffer.
 *
 * - Lifetime: each failure replaces the text; a scene opened successfully clears it (a failure to
 *   close the scene that the open replaces is kept after it). Other calls leave it as it is.
 * - Threading: the text is the calling thread's own; a failure on one thread is never seen on
 *   another. Any thread may call getErrorText at any time.
 * - Size and encoding: UTF-8 with no line end, at most 4095 bytes. getErrorText copies at most
 *   size - 1 bytes, cut before a character that would not fit whole, and a NUL; it returns the
 *   whole text's length in bytes (0 for none), so getErrorText(NULL, 0) + 1 is the size to give.
 *   A null buffer or a size of 0 or less copies nothing.
 */
/** @{ */
/** Copies the calling thread's last failure text (UTF-8) and a NUL into the buffer, cut to fit; returns its length. */
SCENEAPI_EXTENSION(int) getErrorText(char* buffer, int size);
/** @} */
/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* SCENEAPI_WRAPPER_H */
