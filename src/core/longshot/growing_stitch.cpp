#include "core/longshot/growing_stitch.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "core/image/growing_picture.h"
#include "core/longshot/frame_analysis.h"
#include "core/longshot/frame_store.h"
#include "core/longshot/run_beside.h"
#include "core/longshot/seam.h"
#include "core/longshot/stitch_rules.h"
#include "core/scope_exit.h"

namespace scrollcap {
namespace {

// Rows of one source that go into the picture one below the other: the header, a body from
// its seam with the one before, the footer.
struct band {
  RgbaImage source;  // shares the frame's pixels
  int top = 0, bottom = 0;
  int rows() const { return std::max(0, bottom - top); }
};

}  // namespace

struct growingStitch::state {
  int mostFrames;
  stitchOptions options;
  std::optional<Error> broken;  // a failed add: the run cannot be finished
  frameStore frames;
  int width = 0, height = 0;
  edgeSide header{false}, footer{true};

  // The work below assumes these header and footer heights; it is done again when the
  // frames show they are lower.
  int top = -1, bottom = -1, bodyRows = 0;
  std::vector<bool> skipped;  // per frame
  // Per frame: the kept frame whose place in the picture it shares (itself when kept), the
  // picture row of that body's first row once known, and whether its rows are written.
  std::vector<std::size_t> sharesPlaceOf;
  std::vector<int> bodyAt;
  std::vector<bool> written;
  RgbaImage footerRows;                 // the first frame's, which packs refer to
  std::vector<std::size_t> kept;        // frame indexes of the bodies that go into the picture
  std::vector<bodyPair> pairs;          // pairs[i]: kept body i − 1 with kept body i
  std::vector<int> estimates;           // the reduced search's overlap for kept body i
  std::vector<double> scales;           // and its reduction
  std::vector<pinnedRows> pins;         // seam i's pinned rows, once it is decided
  matchFrame lastMatch;                 // of the last kept body
  std::vector<comparisonView> history;  // of the last kept bodies, oldest first
  std::vector<std::size_t> historyFrames;
  std::optional<seamSettler> settler;  // seam s joins kept body s + 1 to kept body s
  std::size_t bandsWritten = 0;        // settled seams whose band above is in the picture
  band open;                           // the last band, whose end is not known yet
  growingPicture picture;
  std::unique_ptr<rowSink> sink;
  besideThread beside;  // shares each frame's work
  // Rows [picture.rows(), provisionalEnd) hold the end the sink was given ahead.
  int provisionalEnd = 0;
  bool writingAhead = false;  // the rows written are not final

  RgbaImage bodyOf(std::size_t k) {
    const RgbaImage frame = frames.get(k);
    const Rect b = frame.bounds();
    return frame.sub({b.x0, b.y0 + top, b.x1, b.y1 - bottom});
  }

  // Packs every frame whose rows are in the picture, and lets go of the frames as they are
  // except those the next decisions read: the newest and the last two kept.
  void packAndRelease() {
    if (!options.packFrames) return;
    // Frames not placed yet (during a redo) stay as they are.
    const std::size_t placed = sharesPlaceOf.size();
    for (std::size_t k = 0; k < placed; ++k) {
      const std::size_t at = sharesPlaceOf[k];
      if (frames.packed(k) || !written[at]) continue;
      frames.pack(k, {picture.image(), footerRows, top, bottom, bodyAt[at]});
    }
    for (std::size_t k = 0; k < placed; ++k) {
      const bool needed =
          k + 1 == frames.size() || k == kept.back() || (kept.size() >= 2 && k == kept[kept.size() - 2]);
      if (!needed) frames.release(k);
    }
  }

  Status write(const band& b) {
    const int rows = b.rows(), at = picture.rows();
    if (auto grown = picture.resize(at + rows); !grown) return grown;
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* to = picture.row(at + y);
      const std::uint8_t* from = b.source.row(b.top + y);
      // The sink keeps what it made ahead of rows only while they stay as they were.
      if (at + y < provisionalEnd && std::memcmp(to, from, picture.rowBytes()) != 0) {
        provisionalEnd = at + y;
        if (sink) sink->changed(at + y);
      }
      std::memcpy(to, from, picture.rowBytes());
    }
    return {};
  }

  // A picture with room for the whole run, and a sink of its own.
  Status newPicture() {
    // A new reservation: rows of an old picture stay as they were for anything still
    // holding them.
    auto reserved = growingPicture::reserve(width, height * std::max(1, mostFrames));
    if (!reserved) return failed(reserved);
    picture = std::move(*reserved);
    sink = options.sink ? options.sink(width) : nullptr;
    provisionalEnd = 0;
    return {};
  }

  // Starts over with the header and footer heights the frames so far show.
  Status restart(int newTop, int newBottom) {
    // The packs refer to the picture, which is made anew.
    frames.unpackAll();
    top = newTop;
    bottom = newBottom;
    bodyRows = height - top - bottom;
    sharesPlaceOf.clear();
    bodyAt.clear();
    written.clear();
    footerRows = {};
    if (bottom > 0) {
      const RgbaImage first = frames.get(0);
      footerRows =
          first.sub({first.bounds().x0, first.bounds().y1 - bottom, first.bounds().x1, first.bounds().y1}).clone();
    }
    skipped.clear();
    kept.clear();
    pairs.clear();
    estimates.clear();
    scales.clear();
    pins.clear();
    lastMatch = {};
    history.clear();
    historyFrames.clear();
    settler.emplace(bodyRows);
    bandsWritten = 0;
    open = {};
    if (auto made = newPicture(); !made) return made;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (auto placed = place(k); !placed) return placed;
      packAndRelease();
    }
    return {};
  }

  // Frame k's body: skipped, or kept with what is known of its pair with the body before.
  Status place(std::size_t k) {
    const RgbaImage body = bodyOf(k);
    const RgbaImage last = k > 0 ? bodyOf(kept.back()) : RgbaImage{};
    // What depends on this body's pixels alone is made two at a time: its view, its reduced
    // frame and its full-resolution pair with the last kept body.
    comparisonView view;
    matchFrame match;
    bodyPair withLast;
    beside.run([&] { withLast = k > 0 ? compareBodies(last, body) : bodyPair{}; },
               [&] {
                 view = dedupeView(body);
                 match = options.estimator.makeMatch(body);
               });
    sharesPlaceOf.push_back(k);
    bodyAt.push_back(0);
    written.push_back(false);
    if (k == 0) {
      bodyAt[0] = top;
      skipped.push_back(false);
      kept.push_back(0);
      pairs.emplace_back();
      lastMatch = std::move(match);
      estimates.push_back(0);
      scales.push_back(lastMatch.scale);
      history.push_back(std::move(view));
      historyFrames.push_back(0);
      if (top > 0) {
        const RgbaImage first = frames.get(0);
        if (auto s = write({first, first.bounds().y0, first.bounds().y0 + top}); !s) return s;
      }
      open = {body, body.bounds().y0, body.bounds().y1};
      return {};
    }
    // A body is skipped only when it looks like a recent one and, seen at full resolution,
    // did not move: a page with long blank gaps looks alike from frame to frame while it
    // scrolls.
    if (const int age = repeatedBodyAge(history, view); age >= 0) {
      const std::size_t againstFrame = historyFrames[historyFrames.size() - 1 - static_cast<std::size_t>(age)];
      const RgbaImage against = bodyOf(againstFrame);
      const bodyPair checked = age == 0 ? withLast : compareBodies(against, body);
      if (bodyNotMoved(checked, against, body)) {
        skipped.push_back(true);
        sharesPlaceOf[k] = againstFrame;  // it shows what that body shows, where it shows it
        return {};
      }
    }
    skipped.push_back(false);
    kept.push_back(k);
    pairs.push_back(std::move(withLast));
    history.push_back(std::move(view));
    historyFrames.push_back(k);
    if (history.size() > bodyHistory) {
      history.erase(history.begin());
      historyFrames.erase(historyFrames.begin());
    }
    estimates.push_back(options.estimator.find(lastMatch, match));
    scales.push_back(match.scale);
    lastMatch = std::move(match);
    // The seam above the body before this one needed this pair: it can be decided now.
    if (kept.size() >= 3) decide(kept.size() - 2, true);
    return settleAndWrite(false);
  }

  // Decides the seam above kept body i; `hasNext` when kept body i + 1 is known. Rows that
  // stay in place against either neighbour are kept out of it.
  void decide(std::size_t i, bool hasNext) {
    int pinTop = stillRows(pairs[i], true);
    if (hasNext) pinTop = std::max(pinTop, stillRows(pairs[i + 1], true));
    int pinBottom = stillRows(pairs[i], false);
    if (i >= 2) pinBottom = std::max(pinBottom, stillRows(pairs[i - 1], false));
    pins.push_back({pinTop, pinBottom});
    settler->decided(decideSeam(pairs[i], bodyOf(kept[i - 1]), bodyOf(kept[i]), estimates[i], scales[i], pins.back()));
  }

  // Settles what can be settled and writes every band whose both ends are known.
  Status settleAndWrite(bool all) {
    settler->settle(all, [&](std::size_t s, int overlap) {
      const std::size_t i = s + 1;
      return exactSeamAt(pairs[i], bodyOf(kept[i - 1]), bodyOf(kept[i]), overlap, pins[s]);
    });
    const std::size_t before = bandsWritten;
    for (; bandsWritten < settler->settledCount(); ++bandsWritten) {
      const seamChoice& c = (*settler)[bandsWritten];
      const int depth = seamDepth(c, open.rows());
      open.bottom -= depth;
      if (auto s = write(open); !s) return s;
      written[kept[bandsWritten]] = true;
      const std::size_t next = kept[bandsWritten + 1];
      bodyAt[next] = picture.rows() - (c.overlap - depth);
      const RgbaImage body = bodyOf(next);
      open = {body, body.bounds().y0 + c.overlap - depth, body.bounds().y1};
    }
    if (bandsWritten == before || !sink || writingAhead) return {};
    return sink->rows(picture.image(), picture.rows());
  }

  Status add(RgbaImage frame) {
    const bool first = frames.size() == 0;
    if (frame.empty() || (!first && (frame.width() != width || frame.height() != height)))
      return fail(unequalFramesText);
    if (static_cast<int>(frames.size()) >= mostFrames) return fail(Error::outOfMemory());
    if (first) {
      width = frame.width();
      height = frame.height();
    }
    header.add(frame);
    footer.add(frame);
    frames.add(std::move(frame));
    int t = header.rows(), b = footer.rows();
    if (height - t - b < shortestBody) t = b = 0;
    if (t != top || b != bottom) return restart(t, b);
    return place(frames.size() - 1);
  }

  // What was decided for each frame after the first.
  stitchReport report() {
    // A single frame is the picture as it is: nothing was decided about it.
    if (frames.size() == 1) return {};
    stitchReport r{top, bottom, {}};
    std::size_t seam = 0;
    for (std::size_t k = 1; k < frames.size(); ++k) {
      if (skipped[k]) {
        r.steps.push_back({true, 0, seamKind::notMoved, 0});
        continue;
      }
      const seamChoice& c = (*settler)[seam++];
      r.steps.push_back({false, c.overlap, c.kind, c.difference});
    }
    return r;
  }

  // The picture's end once no frame follows: the last seam, the bands it settles, the last
  // band and the footer.
  Status writeEnd() {
    if (kept.size() >= 2 && settler->decidedCount() + 1 < kept.size()) decide(kept.size() - 1, false);
    if (auto s = settleAndWrite(true); !s) return s;
    if (auto s = write(open); !s) return s;
    if (bottom > 0) {
      const RgbaImage last = frames.get(frames.size() - 1);
      if (auto s = write({last, last.bounds().y1 - bottom, last.bounds().y1}); !s) return s;
    }
    return {};
  }

  // Writes the end the picture would have if no frame followed below its final rows, gives
  // it to the sink to work on ahead, and forgets it: the next frame writes over those rows,
  // mostly with the same pixels, so finish has little left to do.
  void writeAhead() {
    if (!sink || frames.size() < 2) return;
    const int finalRows = picture.rows();
    bool handedOn = false;  // the sink keeps what it made ahead
    // On every way out, a failure or std::bad_alloc too, the state is the one before.
    const scopeExit restore([&, settled = settler, pinCount = pins.size(), bands = bandsWritten, at = bodyAt,
                             done = written, last = open] {
      writingAhead = false;
      if (!handedOn) {
        provisionalEnd = finalRows;
        sink->changed(finalRows);
      }
      settler = settled;
      pins.resize(pinCount);
      bandsWritten = bands;
      bodyAt = at;
      written = done;
      open = last;
      (void)picture.resize(finalRows);  // shrinking only forgets rows
    });
    writingAhead = true;
    if (!writeEnd() || picture.rows() == finalRows) return;
    if (!sink->ahead(picture.image(), finalRows)) return;
    provisionalEnd = std::max(provisionalEnd, picture.rows());
    handedOn = true;
  }

  Result<capturedPicture> finish(stitchReport* out) {
    if (frames.size() == 0) return fail(noFramesText);
    capturedPicture done;
    if (frames.size() == 1) {
      done.image = frames.get(0);  // the frame itself: there is nothing to join
    } else {
      if (auto s = writeEnd(); !s) return failed(s);
      done.image = picture.image();
    }
    if (out) *out = report();
    if (sink)
      if (auto s = sink->finish(done); !s) return failed(s);
    return done;
  }
};

growingStitch::growingStitch(int mostFrames, stitchOptions options)
    // In place: the state holds a thread and its lock, which do not move.
    : s_(new state{.mostFrames = mostFrames, .options = std::move(options)}) {}

growingStitch::~growingStitch() = default;

Status growingStitch::add(RgbaImage frame) {
  if (s_->broken) return fail(*s_->broken);
  Status added = s_->add(std::move(frame));
  if (!added) s_->broken = added.error();
  return added;
}

Result<capturedPicture> growingStitch::finish(stitchReport* report) {
  if (s_->broken) return fail(*s_->broken);
  return s_->finish(report);
}

void growingStitch::pack() {
  if (!s_->broken) s_->packAndRelease();
}

void growingStitch::ahead() {
  if (!s_->broken) s_->writeAhead();
}

std::size_t growingStitch::frames() const { return s_->frames.size(); }

std::size_t growingStitch::packedBytes() const { return s_->frames.packedBytes(); }

struct backgroundStitch::worker {
  growingStitch stitch;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<RgbaImage> queue;  // under mutex
  bool closing = false, stopping = false;
  std::optional<Error> failure;  // the first add that failed
  std::thread thread;

  worker(int mostFrames, stitchOptions options) : stitch(mostFrames, std::move(options)) {}

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || closing || !queue.empty(); });
      if (stopping || queue.empty()) return;
      RgbaImage frame = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      Status added;
      try {
        added = stitch.add(std::move(frame));
      } catch (const std::bad_alloc&) {
        added = fail(Error::outOfMemory());
      }
      lock.lock();
      if (!added && !failure) failure = added.error();
      changed.notify_all();
      // Work for the time between frames: it waits until no frame is waiting, and is left
      // out once the picture is asked for. When memory runs out it is only left undone.
      auto between = [&](auto&& work) {
        if (!queue.empty() || closing || stopping) return;
        lock.unlock();
        try {
          work();
        } catch (const std::bad_alloc&) {
        }
        lock.lock();
      };
      between([&] { stitch.pack(); });   // to hold less while the run goes on
      between([&] { stitch.ahead(); });  // so that finish has little left to do
    }
  }
};

backgroundStitch::backgroundStitch(int mostFrames, stitchOptions options)
    : w_(std::make_unique<worker>(mostFrames, std::move(options))) {
  try {
    w_->thread = std::thread([w = w_.get()] { w->run(); });
  } catch (const std::system_error&) {
    // No thread to be had: finish() does the work.
  }
}

backgroundStitch::~backgroundStitch() {
  {
    std::lock_guard lock(w_->mutex);
    w_->stopping = true;
  }
  w_->changed.notify_all();
  if (w_->thread.joinable()) w_->thread.join();
}

void backgroundStitch::add(RgbaImage frame) {
  {
    std::lock_guard lock(w_->mutex);
    w_->queue.push_back(std::move(frame));
  }
  w_->changed.notify_all();
}

Result<capturedPicture> backgroundStitch::finish(stitchReport* report) {
  {
    std::lock_guard lock(w_->mutex);
    w_->closing = true;
  }
  w_->changed.notify_all();
  if (w_->thread.joinable()) w_->thread.join();
  // Without a thread the frames are still queued.
  for (; !w_->queue.empty(); w_->queue.pop_front())
    if (Status added = w_->stitch.add(std::move(w_->queue.front())); !added && !w_->failure)
      w_->failure = added.error();
  if (w_->failure) return fail(*w_->failure);
  return w_->stitch.finish(report);
}

}  // namespace scrollcap
