// The host's way of spreading one big job over the cores: body(begin, end) runs over
// contiguous bands of [0, count), one band per core, the first on the calling thread.
// An exception thrown in any band (an allocation failing, say) is passed on to the caller
// once every band has ended, instead of ending the process from a worker thread.
#pragma once
// Only the stand-in host and its applications see this header; plug-in code builds against
// the SDK's own headers (its helpers beyond the SDK live in sources/util).
#ifdef BVN_PLUGIN_SOURCE
#error "a header of the stand-in host only, not part of the SDK"
#endif
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

inline void HostForBands(int64_t count, const std::function<void(int64_t, int64_t)>& body, int64_t minPerBand = 1) {
  if (count <= 0) return;
  const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
  const int64_t bands = std::clamp<int64_t>(count / std::max<int64_t>(minPerBand, 1), 1, cores);
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&](int64_t band) {
    try {
      body(count * band / bands, count * (band + 1) / bands);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (int64_t band = 1; band < bands; ++band) pool.emplace_back(run, band);
  run(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
