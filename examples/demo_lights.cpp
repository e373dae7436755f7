// The lights, the camera and the animations of the demo scene.
#include <cmath>

#include "demo_parts.h"

namespace demo {

namespace {

// A 4x4 matrix, row after row, that turns about z (cosine c, sine s) and moves by (x, y, z).
struct Placement {
    double m[16];
    Placement(double c, double s, double x, double y, double z)
        : m{c, 0.0 - s, 0, x,  //
            s, c,       0, y,  //
            0, 0,       1, z,  //
            0, 0,       0, 1} {}
};

void write_lights() {
    const float warm_white[3] = {1.0f, 0.9f, 0.75f};
    addPointLight(host(u"Desk lamp"), 800.0f, warm_white);
    addIesLight(host(u"Ceiling spot"), host(u"lights/spot_30deg.ies"));
    addLineLight(host(u"Light strip"), 1200.0f, 1.5f, 0.1f);
}

// The camera circles the scene: the animation is current while the camera ends, so the camera
// block carries it. The next beginAnimation replaces it without writing it a second time.
void write_camera() {
    // Quarter turns, exact.
    const double cosines[5] = {1, 0, -1, 0, 1};
    const double sines[5] = {0, 1, 0, -1, 0};
    beginAnimation(host(u"Camera orbit"), 0.0f, 4.0f, true);
    for (unsigned i = 0; i < 5; ++i) {
        const Placement key(cosines[i], sines[i], 0, 0, 0);
        addFrame(i * 1000, key.m);
    }
    beginCamera(host(u"Demo camera"));
    setCamera(0.0f, -5.0f, 1.5f, 0.0f, 1.0f, -0.3f, 0.0f, 0.0f, 1.0f, false, 40.0f);
    endCamera();
}

// A part that swings back and forth.
void write_rigid_body_animation() {
    beginAnimation(host(u"Arm swing"), 0.0f, 2.0f, true);
    setFolder(host(u"Assembly/Arm"));
    const double angles[3] = {-0.5, 0.5, -0.5};
    for (unsigned i = 0; i < 3; ++i) {
        const Placement key(std::cos(angles[i]), std::sin(angles[i]), 0.2, 0, 0.8);
        addFrame(i * 1000, key.m);
    }
    endAnimation();
}

// A flag whose free edge waves: three whole meshes of a quad of two triangles.
void write_deformable_animation() {
    setMetal(900, host(u"Flag cloth"), 0.8f, 0.1f, 0.1f);
    const unsigned triangles[6] = {0, 1, 2, 0, 2, 3};
    const float normals[3] = {0, -1, 0};
    const unsigned normal_indices[6] = {0, 0, 0, 0, 0, 0};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const unsigned uv_indices[6] = {0, 1, 2, 0, 2, 3};
    const float wave[3] = {0.0f, 0.15f, -0.15f};
    for (unsigned frame = 0; frame < 3; ++frame) {
        const float y = wave[frame];
        const float vertices[12] = {0, 0, 0, 1, y, 0, 1, y, 0.6f, 0, 0, 0.6f};
        addFrameDeformable(frame, vertices, 12, triangles, 6, normals, 3, normal_indices, 6, uvs, 8,
                           uv_indices, 6, 900, 0);
    }
    const int stamps[3] = {0, 500, 1000};
    insertDeformableAnimation("Flag", 0.0f, 1.0f, stamps, 3, 0);
}

}  // namespace

void write_lights_camera_animation() {
    write_lights();
    write_camera();
    write_rigid_body_animation();
    write_deformable_animation();
}

}  // namespace demo
