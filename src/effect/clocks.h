// The phases that make the picture move: the corner oscillator, the stripe motion, the fan
// rotation and the marquee. Each is advanced once per rendered frame.
#pragma once

#include <cstdint>

// Oscillator cycles, kept in [0, 1024). A "BPM Sync" item of 1 or more takes the phase from the
// host's beat position; 0 runs free at `speed` cycles per second.
float advanceLfoPhase(float phase, int32_t bpmSync, float speed, float deltaTime, double beat);
// Stripe periods in [0, 1); a positive speed moves the stripes along their direction.
float advanceStripePhase(float phase, float speed, float deltaTime);
// Spoke spacings in [0, 1).
float advanceSpokePhase(float phase, float rotation, float deltaTime);
// Dash periods in [0, 1), rising for a positive speed. Free-running at `speed` periods per
// second, so a change of speed never jumps; a "Marquee Sync" item of 1 or more takes the phase
// from the beat (one period per that many beats) in the direction of the speed's sign, and a
// speed of 0 holds it still.
float advanceMarqueePhase(float phase, int32_t sync, float speed, float deltaTime, double beat);
