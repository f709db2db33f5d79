// The one way work is spread over threads: items handed in are worked on by
// a few threads side by side, and what each made comes back to the caller in
// the order the items went in, in bounded room, with its fault at its turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zlx {

// The threads of a Workers: started as many as the system gives.
class WorkerThreads {
 public:
  // Starts up to count threads running serve; fewer when the system has no
  // more to give (none at all, even).
  void Start(unsigned count, const std::function<void()>& serve);
  // Waits for every thread to end.
  void Join();
  unsigned Count() const { return static_cast<unsigned>(threads_.size()); }

 private:
  std::vector<std::thread> threads_;
};

// In is what an item is; Out what its work hands back, in one piece or in
// several (a long list's hits, say), whose memory goes round again: a piece
// taken is given back for a later one to be made in. The caller hands items
// in and takes their pieces, on one thread; a fault met in an item's work
// is raised to the caller when it comes to that item's end, as if the items
// had been worked on one after another on the caller's own thread.
template <class In, class Out>
class Workers {
 public:
  // What an item's work hands its pieces over through.
  class Handing;
  // An item's work, on one of the threads: what each thread makes once for
  // itself (its own scratch room, say) and then uses for every item it takes.
  using Work = std::function<void(In&, Handing&)>;
  using MakeWork = std::function<Work()>;

  struct Bounds {
    // Items handed in and not yet taken to their end (see Full).
    std::size_t Items = 1;
    // The weight of the pieces waiting to be taken, of all items: past it
    // the work of an item behind the first waits after handing a piece over.
    std::size_t Held = 1;
    // The pieces of the first item waiting: past it, its work waits.
    std::size_t HeldOfFirst = 2;
    // A sleeping thread is woken once this many items wait to be begun (or
    // when the caller waits for one): a wake per item can cost the caller
    // more than the thread gains.
    std::size_t WakeAt = 1;
  };

  // With no thread to be had, the caller's own thread works each item as it
  // comes to it (a piece handed over then never waits).
  Workers(unsigned threads, const Bounds& bounds, MakeWork makeWork) : bounds_(bounds), makeWork_(std::move(makeWork)) {
    threads_.Start(threads, [this] { Serve(); });
    if (threads_.Count() == 0) alone_ = true;
  }
  ~Workers() { Stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads working; 0 when none could be started.
  unsigned Threads() const { return alone_ ? 0 : threads_.Count(); }
  // True when as many items as the bound are in: take before handing more.
  bool Full() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return items_.size() >= bounds_.Items;
  }
  bool Empty() const {
    if (ended_) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    return items_.empty();
  }
  // True when Take would not wait: the first item has a piece waiting or is
  // done (false when there is no item).
  bool Ready() const {
    if (ended_) return true;
    std::lock_guard<std::mutex> hold(mutex_);
    return !items_.empty() && (!items_.front().Pieces.empty() || items_.front().Done);
  }

  // Hands an item in, after the others.
  void Hand(In in) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      items_.emplace_back(std::move(in));
      wake = first_ + items_.size() - next_ >= bounds_.WakeAt;
    }
    if (wake) work_.notify_one();
  }

  // The next piece of the first item into piece, whose own memory is kept
  // for a later piece: true. False once that item is done, with piece as it
  // was: the item's fault, if its work met one, is raised here instead. The
  // next call goes on to the next item. There must be an item.
  bool Take(Out& piece) {
    if (ended_) {  // its last piece ended it already
      ended_ = false;
      return false;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    Item& item = items_.front();
    if (alone_ && next_ == first_) WorkHere(hold);
    if (item.Pieces.empty() && !item.Done) {
      if (next_ < first_ + items_.size()) work_.notify_all();
      arrived_.wait(hold, [&] { return !item.Pieces.empty() || item.Done; });
    }
    if (item.Pieces.empty()) {
      const std::exception_ptr fault = item.Fault;
      PopFirst(hold);
      if (fault) std::rethrow_exception(fault);
      return false;
    }
    auto [taken, weight] = std::move(item.Pieces.front());
    item.Pieces.pop_front();
    // The work waits only at these two bounds: below them none is woken.
    const bool room = (held_ >= bounds_.Held && held_ - weight < bounds_.Held) ||
                      item.Pieces.size() + 1 == bounds_.HeldOfFirst;
    held_ -= weight;
    spare_.push_back(std::move(piece));
    piece = std::move(taken);
    // An item done with its last piece taken ends here, not in a call of
    // its own: the caller's thread takes the lock once an item.
    if (item.Pieces.empty() && item.Done && !item.Fault) {
      ended_ = true;
      PopFirst(hold);
      return true;
    }
    hold.unlock();
    if (room) room_.notify_all();
    return true;
  }

  // Takes the first item's pieces to its end, each into piece and then to
  // use, and raises its fault there.
  template <class Use>
  void TakeItem(Out& piece, Use use) {
    while (Take(piece)) use(piece);
  }

  // Gives the work up: the items not yet begun are dropped and given back in
  // their order, the work of those begun is ended at its next piece, and the
  // threads end. What the begun items handed over can still be taken.
  std::vector<In> Stop() {
    std::vector<In> dropped;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
      while (first_ + items_.size() > next_) {
        dropped.insert(dropped.begin(), std::move(items_.back().Input));
        items_.pop_back();
      }
    }
    work_.notify_all();
    room_.notify_all();
    threads_.Join();
    return dropped;
  }

  // Thrown through an item's work when the work is given up; the work lets
  // it pass.
  struct Stopped {};

  class Handing {
   public:
    // Hands piece over to the caller and gives piece the memory of one taken
    // before (or an empty one); weight counts against Bounds::Held. Then
    // waits while too many wait; throws Stopped when the work is given up.
    void Give(Out& piece, std::size_t weight = 1) { workers_.Give(*this, piece, weight, false); }
    // The same for the item's last piece, without the wait.
    void GiveLast(Out& piece, std::size_t weight = 1) { workers_.Give(*this, piece, weight, true); }

   private:
    friend class Workers;
    Handing(Workers& workers, std::size_t number) : workers_(workers), number_(number) {}
    Workers& workers_;
    std::size_t number_;  // the item's place in the order of handing in
  };

 private:
  struct Item {
    explicit Item(In in) : Input(std::move(in)) {}
    In Input;
    std::deque<std::pair<Out, std::size_t>> Pieces;  // with their weights
    bool Done = false;
    std::exception_ptr Fault;
  };

  Item& At(std::size_t number) { return items_[number - first_]; }

  // Lets the first item go; unlocks.
  void PopFirst(std::unique_lock<std::mutex>& hold) {
    items_.pop_front();
    ++first_;
    hold.unlock();
    room_.notify_all();  // another item is the first now
  }

  // Works the item numbered next_ and marks it done; called and returning
  // with the lock held.
  void WorkOn(std::unique_lock<std::mutex>& hold, Work& work) {
    const std::size_t number = next_++;
    Item& item = At(number);  // stays where it is until taken to its end
    hold.unlock();
    std::exception_ptr fault;
    try {
      Handing handing(*this, number);
      work(item.Input, handing);
    } catch (const Stopped&) {
    } catch (...) {
      fault = std::current_exception();
    }
    hold.lock();
    item.Fault = fault;
    item.Done = true;
    if (number == first_) arrived_.notify_one();  // no other item is waited for
  }

  void WorkHere(std::unique_lock<std::mutex>& hold) {
    if (!here_) {
      hold.unlock();
      here_ = makeWork_();
      hold.lock();
    }
    WorkOn(hold, here_);
  }

  void Serve() {
    Work work = makeWork_();
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      work_.wait(hold, [this] { return stopping_ || next_ < first_ + items_.size(); });
      if (stopping_) return;
      WorkOn(hold, work);
    }
  }

  void Give(Handing& handing, Out& piece, std::size_t weight, bool last) {
    std::unique_lock<std::mutex> hold(mutex_);
    Item& item = At(handing.number_);
    item.Pieces.emplace_back(std::move(piece), weight);
    held_ += weight;
    if (spare_.empty()) {
      piece = Out();
    } else {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
    if (handing.number_ == first_) arrived_.notify_one();
    if (stopping_) throw Stopped{};
    if (last || alone_) return;
    room_.wait(hold, [&] {
      return stopping_ ||
             (handing.number_ == first_ ? item.Pieces.size() < bounds_.HeldOfFirst : held_ < bounds_.Held);
    });
    if (stopping_) throw Stopped{};
  }

  const Bounds bounds_;
  const MakeWork makeWork_;
  bool ended_ = false;  // the caller's: the first item ended with its last piece, not yet told
  bool alone_ = false;  // no thread could be started: the caller works the items
  Work here_;           // the caller's own work then
  mutable std::mutex mutex_;
  std::condition_variable work_;     // threads wait here for an item
  std::condition_variable arrived_;  // the caller waits here for the first item's pieces
  std::condition_variable room_;     // work waits here for room
  std::deque<Item> items_;           // from the first not yet taken to its end
  std::vector<Out> spare_;           // pieces taken, their memory kept
  std::size_t first_ = 0;            // the number of items_.front()
  std::size_t next_ = 0;             // the number of the next item to begin
  std::size_t held_ = 0;             // the weight of the pieces waiting
  bool stopping_ = false;
  WorkerThreads threads_;  // last: joined before the rest is gone
};

}  // namespace zlx
