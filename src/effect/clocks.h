// The three phases that make the picture move: the corner oscillator, the stripe motion and the
// fan rotation. Each is advanced once per rendered frame.
#pragma once

#include <cstdint>

// Oscillator cycles, kept in [0, 1024). A "BPM Sync" item of 1 or more takes the phase from the
// host's beat position; 0 runs free at `speed` cycles per second.
float advanceLfoPhase(float phase, int32_t bpmSync, float speed, float deltaTime, double beat);
// Stripe periods in [0, 1); a positive speed moves the stripes along their direction.
float advanceStripePhase(float phase, float speed, float deltaTime);
// Spoke spacings in [0, 1).
float advanceSpokePhase(float phase, float rotation, float deltaTime);
