#pragma once
// What a replay sees of the engine: every frame's start and end and every
// touch, at the one place each of them enters the engine.
#include <cstdint>

#include "bv/core/Geometry.h"
#include "bv/flow/Touch.h"

namespace bv {

class FrameTap {
public:
    virtual ~FrameTap() = default;
    // Frame number `frame` (from 1) is about to run with interval dt;
    // answers the interval it runs with (a recording keeps whole microseconds).
    virtual double frameBegins(uint64_t frame, double dt) = 0;
    virtual void frameEnded(uint64_t frame) = 0;
    // A touch event, before it is routed; `afterFrame` frames have run.
    virtual void touched(uint64_t afterFrame, TouchPhase phase, int id, Vec2 at) = 0;
};

}  // namespace bv
