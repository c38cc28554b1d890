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

// The boxes a chase lights during one step, by place in the slice order: every place p with
// (p - start) mod count below `length` and a multiple of `stride`.
struct ChaseWindow {
  int32_t start;
  int32_t length;
  int32_t stride;
};

// A frame of the chase: the step's window, the step before's, and how much of the step before's
// light a box that has gone dark keeps (1 down to 0 over "Chase Fade" of the step).
struct ChaseFrame {
  ChaseWindow now;
  ChaseWindow before;
  float fading;
};

// `chase` and `stepItem` are the items of "Chase" and "Chase Step"; `beat` the host's beat
// position. Steps count whole steps of beats since beat 0, so two instances on the same beat
// agree. "Off", one box, or an item past the list lights everything.
ChaseFrame chaseFrame(int32_t chase, int32_t stepItem, float fade, double beat, int32_t boxCount);
// The box "Random" lights at `step`, from the step number alone and never the same twice in a row.
int32_t randomChaseBox(int64_t step, int32_t boxCount);
// Dash periods in [0, 1), rising for a positive speed. Free-running at `speed` periods per
// second, so a change of speed never jumps; a "Marquee Sync" item of 1 or more takes the phase
// from the beat (one period per that many beats) in the direction of the speed's sign, and a
// speed of 0 holds it still.
float advanceMarqueePhase(float phase, int32_t sync, float speed, float deltaTime, double beat);
// Draw cycles in [0, 1). "Draw Cycle" items 0 to 4 take the phase from the beat (one cycle per 8,
// 4, 2, 1 or 1/2 beats), so every instance on the same beat agrees; "Free" (5, or an item past
// the list) runs at `speed` cycles per second.
float advanceDrawPhase(float phase, int32_t cycle, float speed, float deltaTime, double beat);
