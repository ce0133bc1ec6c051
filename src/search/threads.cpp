#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search/control.h"
#include "search/search.h"

namespace {

constexpr int32_t PUBLISH_INTERVAL = 1024;  // evaluations between two publications of a helper's nodes

struct Helper {
    SearchState st;
    GameRecord game;  // the searched game, copied: the main thread may change its own
    std::atomic<int64_t> nodes{0};
    std::atomic<int64_t> tbHits{0};
    int32_t ticks = 0;
    std::thread thread;
};

// The helpers and what they wait on. `generation` counts the searches
// started; a helper searches once for each, then waits again.
struct Pool {
    std::vector<std::unique_ptr<Helper>> helpers;
    std::mutex mutex;
    std::condition_variable wake;    // helpers wait here for a search or the end
    std::condition_variable parked;  // the main thread waits here for the helpers to stop
    uint64_t generation = 0;
    int running = 0;  // helpers still searching in this generation
    int maxDepth = 0;
    bool quit = false;

    ~Pool() { joinAll(); }

    void joinAll() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (auto& h : helpers)
            if (h->thread.joinable()) h->thread.join();
        helpers.clear();
        quit = false;
    }
};

Pool pool;

void publish(Helper& h) {
    h.nodes.store(h.st.nodeCount + h.st.quiesceNodeCount, std::memory_order_relaxed);
    h.tbHits.store(h.st.tbHits, std::memory_order_relaxed);
}

// One search: iterative deepening on the root position, the results going
// to the table only; every other helper starts one ply deeper.
void search(Helper& h, int helperIndex, int maxDepth) {
    SearchState& st = h.st;
    st.nodeCount = st.quiesceNodeCount = 0;
    st.tbHits = 0;
    st.selDepth = 0;
    int limit = maxDepth <= 0 || maxDepth > MAX_PLY ? MAX_PLY : maxDepth;
    for (int depth = 1 + helperIndex % 2; depth <= limit && !searchStopped(st); ++depth) {
        st.itcount = 0;
        st.rootDepth = depth;
        alphaBeta(st, -SCORE_INFINITE, SCORE_INFINITE, depth, 0);
    }
    publish(h);
}

// `seen`: the generation when the helper was made, so that a helper made
// after earlier searches waits for the next one instead of starting at once
// on a search it was never given.
void helperLoop(Helper* h, int helperIndex, uint64_t seen) {
    for (;;) {
        int maxDepth = 0;
        {
            std::unique_lock lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.quit || pool.generation != seen; });
            if (pool.quit) return;
            seen = pool.generation;
            maxDepth = pool.maxDepth;
        }
        search(*h, helperIndex, maxDepth);
        std::lock_guard lock(pool.mutex);
        if (--pool.running == 0) pool.parked.notify_all();
    }
}

}  // namespace

void setThreadCount(int count) {
    count = std::clamp(count, 1, MAX_SEARCH_THREADS);
    if (count == threadCount()) return;
    pool.joinAll();
    for (int i = 1; i < count; ++i) {
        auto h = std::make_unique<Helper>();
        h->st.threadIndex = i;
        h->st.game = &h->game;
        pool.helpers.push_back(std::move(h));
    }
    uint64_t generation = 0;
    {
        std::lock_guard lock(pool.mutex);
        generation = pool.generation;
    }
    for (size_t i = 0; i < pool.helpers.size(); ++i)
        pool.helpers[i]->thread = std::thread(helperLoop, pool.helpers[i].get(), static_cast<int>(i) + 1, generation);
}

int threadCount() { return static_cast<int>(pool.helpers.size()) + 1; }

void startHelpers(const SearchState& st, int maxDepth) {
    if (pool.helpers.empty()) return;
    {
        std::lock_guard lock(pool.mutex);
        for (auto& h : pool.helpers) {
            h->game = *st.game;
            setRoot(h->st, st.pos, st.fiftyCounts[0]);
            clearKillers(h->st);
            prepareSearch(h->st, st.modernSearch);
            h->st.hashMove = NO_MOVE;
            h->nodes.store(0, std::memory_order_relaxed);
            h->tbHits.store(0, std::memory_order_relaxed);
            h->ticks = 0;
        }
        helperStop.store(false, std::memory_order_relaxed);
        pool.maxDepth = maxDepth;
        pool.running = static_cast<int>(pool.helpers.size());
        ++pool.generation;
    }
    pool.wake.notify_all();
}

void stopHelpers() {
    if (pool.helpers.empty()) return;
    helperStop.store(true, std::memory_order_relaxed);
    std::unique_lock lock(pool.mutex);
    pool.parked.wait(lock, [] { return pool.running == 0; });
}

int64_t helperNodes() {
    int64_t nodes = 0;
    for (const auto& h : pool.helpers) nodes += h->nodes.load(std::memory_order_relaxed);
    return nodes;
}

int64_t helperTbHits() {
    int64_t hits = 0;
    for (const auto& h : pool.helpers) hits += h->tbHits.load(std::memory_order_relaxed);
    return hits;
}

void helperDuties(const SearchState& st) {
    Helper& h = *pool.helpers[static_cast<size_t>(st.threadIndex - 1)];
    if (++h.ticks < PUBLISH_INTERVAL) return;
    h.ticks = 0;
    publish(h);
}
