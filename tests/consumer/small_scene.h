/* A small scene written through the public header alone, as a C host writes it: a material, a
 * placed mesh inside a moved group, a point light and a camera. It needs no C runtime, so the
 * same scene serves every consumer, the Windows one built without Microsoft's headers among them.
 * The arguments cover every kind the host functions take (floats, doubles, bool, pointers). */
#ifndef SMALL_SCENE_H
#define SMALL_SCENE_H

#include "sceneapi_wrapper.h"

/* The texts as UTF-16, spelled without u"" literals, which C99 lacks. */
static const kiv_wchar small_scene_red[] = {'R', 'e', 'd', 0};
static const kiv_wchar small_scene_part[] = {'P', 'a', 'r', 't', 0};
static const kiv_wchar small_scene_mesh[] = {'W', 'e', 'd', 'g', 'e', 0};
static const kiv_wchar small_scene_light[] = {'L', 'a', 'm', 'p', 0};
static const kiv_wchar small_scene_camera[] = {'V', 'i', 'e', 'w', 0};
static const kiv_wchar small_scene_none[] = {0};

/* Writes the scene to path; 0 on success, -1 when the file cannot be opened. */
static int write_small_scene(const kiv_wchar* path) {
    static const double moved[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    static const float warm[3] = {1.0f, 0.9f, 0.75f};
    unsigned id = 0;
    if (openFile(path, 0, 1, 0.001f, small_scene_none, 7) != 0) return -1;
    setPlastic(1, small_scene_red, 0.8f, 0.05f, 0.05f);
    beginGroup(small_scene_part);
    transform(moved);
    beginTriangleObject(small_scene_mesh);
    addVertex(0.0f, 0.0f, 0.0f);
    addVertex(1.5f, 0.0f, 0.0f);
    addVertex(0.0f, 2.25f, 0.0f);
    addTriangle(0, 1, 2);
    setMaterial(1);
    endTriangleObject(&id, true);
    endGroup();
    addPointLight(small_scene_light, 100.0f, warm);
    beginCamera(small_scene_camera);
    setCamera(0.0f, -5.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, false, 45.0f);
    endCamera();
    closeFile();
    return id == 1 ? 0 : -1;
}

#endif /* SMALL_SCENE_H */
