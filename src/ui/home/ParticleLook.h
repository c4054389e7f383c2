#pragma once

#include <QtGlobal>

#include <cmath>

namespace kv20 {

// How the home page's particle field looks and moves, in one place. Lengths are logical pixels,
// speeds are per frame, hues are degrees and times are milliseconds. Where a value is drawn at
// random, it lies between the smallest and the smallest plus the range.
struct ParticleLook {
    // The particles: how many, how large (their radius), how fast they start in each direction
    // (within half the spread either way), how bright, and how their tint and speed change.
    int particles = 600;
    float smallestSize = 1.f;
    float sizeRange = 4.f;
    float speedSpread = 0.8f;
    float faintestOpacity = 0.2f;
    float opacityRange = 0.8f;
    float hueDrift = 0.1f; // each frame
    float damping = 0.99f; // the share of its speed a particle keeps from frame to frame
    // The tint of every particle at its centre, fading to nothing at its edge.
    float saturation = 1.f;
    float lightness = 0.9f;

    // The pointer pulls the particles within its reach towards it.
    float pointerReach = 100.f;
    float pointerPull = 0.2f; // speed added each frame

    // Once the pointer has rested this long, a share of the particles twinkle: their alpha swings
    // between nothing and their opacity, at a speed of their own (radians per millisecond), half
    // of them in sine phase and half in cosine phase.
    qint64 restBeforeTwinkleMs = 5000;
    float twinklingShare = 0.3f;
    float slowestTwinkle = 0.01f;
    float twinkleRange = 0.03f;
    float sineShare = 0.5f;

    // The rings about the field's centre: each fills the arc from its rotation on, closed by its
    // chord, with a radial gradient from its tint at the centre to nothing at its radius, and turns
    // (within half the spin either way) each frame.
    int rings = 3;
    float smallestRingRadius = 50.f;
    float ringRadiusRange = 100.f;
    float ringSpin = 0.001f; // radians
    double ringArc = 1.5 * M_PI;
    float ringSaturation = 0.7f;
    float ringLightness = 0.6f;
    float ringAlpha = 0.1f;

    // The veil over each frame, in the gradient's top colour, that fades earlier frames into it
    // (0..255).
    int veilAlpha = 26;
};

inline constexpr ParticleLook look{};

} // namespace kv20
