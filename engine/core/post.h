// The one way another thread (an ad network's worker, a background load) reaches the
// engine: it posts a call, and the main thread runs it in the next frame.
//
// Posted calls wait in a locked queue until the hand-over phase of the main thread's next
// frame (FramePhase::Posted: after input, before the update hooks, whatever the time
// scale), and run there in posting order. Each is contained like a hook: one that throws is
// abandoned with an error line naming its poster, and the next one runs. Calls still
// waiting when the engine that would have run them ends are dropped with an info line,
// so a poster that outlives an engine must not rely on them running.
#pragma once

#include <functional>
#include <string>

namespace engine {

class Engine;

// Safe from any thread. `poster` names the sender in error lines ("ad network").
void post(std::string poster, std::function<void()> fn);

namespace detail {
// The frame loop's hand-over phase: runs what was posted before it began; calls posted
// while it runs (by a posted call or another thread) wait for the next frame.
void runPosted(Engine& engine);
}  // namespace detail

}  // namespace engine
