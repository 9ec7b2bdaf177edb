#pragma once

#include <cstdint>

class gdrLayer;

// What the data-file writer is doing, for a caller that shows progress (the
// compiler tool); the engine itself prints nothing. Every call has an empty
// default, so an observer takes only what it shows.
class gdrCompileProgress {
public:
    virtual ~gdrCompileProgress() = default;

    // A layer starts compiling: into the tiles of its stage, or (stage -1)
    // as a record table behind the tiles.
    virtual void layerStarted(const gdrLayer& /*layer*/, int32_t /*stageIndex*/) {}
    // It finished; when it failed, its lastError says why.
    virtual void layerFinished(const gdrLayer& /*layer*/, bool /*ok*/) {}
    // The tile pass of a stage: done of total tiles written (called at the
    // start with 0, now and then, and at the end with total).
    virtual void tilesWritten(int32_t /*stageIndex*/, int32_t /*done*/, int32_t /*total*/) {}
};
