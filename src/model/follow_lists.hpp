// The follow lists of a position automaton, each kept as runs of consecutive position numbers.
// Models that make long lists make them of neighbours: a sequence of n optional children, or a
// repeated choice of n members, has n lists of up to n entries, but each is one run, so the
// lists take memory in the number of positions rather than its square. The entries read back
// in the order they were listed: run by run, and upward inside a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace velmor::content {

// The positions [begin, end), never empty.
struct FollowRun {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t size() const { return end - begin; }
    bool contains(std::uint32_t p) const { return p >= begin && p < end; }
    friend bool operator==(const FollowRun&, const FollowRun&) = default;
};

// One position's list, as a view into its FollowLists.
class FollowList {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint32_t*;
        using reference = std::uint32_t;

        iterator() = default;
        iterator(const FollowRun* run, const FollowRun* last) : run_(run), last_(last), at_(run < last ? run->begin : 0) {}
        std::uint32_t operator*() const { return at_; }
        iterator& operator++() {
            if (++at_ == run_->end) {
                ++run_;
                at_ = run_ < last_ ? run_->begin : 0;
            }
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.run_ == b.run_ && a.at_ == b.at_; }

    private:
        const FollowRun* run_ = nullptr;
        const FollowRun* last_ = nullptr;
        std::uint32_t at_ = 0;
    };

    FollowList() = default;
    explicit FollowList(std::span<const FollowRun> runs) : runs_(runs) {}

    std::span<const FollowRun> runs() const { return runs_; }
    iterator begin() const { return {runs_.data(), runs_.data() + runs_.size()}; }
    iterator end() const { return {runs_.data() + runs_.size(), runs_.data() + runs_.size()}; }
    bool empty() const { return runs_.empty(); }
    // The entries, counted run by run.
    std::size_t size() const {
        std::size_t n = 0;
        for (const FollowRun& run : runs_) n += run.size();
        return n;
    }
    bool contains(std::uint32_t p) const {
        for (const FollowRun& run : runs_) {
            if (run.contains(p)) return true;
        }
        return false;
    }

private:
    std::span<const FollowRun> runs_;
};

// Every position's list: the runs of position p are runs[starts[p]] up to runs[starts[p + 1]].
struct FollowLists {
    std::vector<FollowRun> runs;
    std::vector<std::uint32_t> starts{0};

    FollowLists() = default;
    // One list per position, in position order; for building by hand.
    FollowLists(std::initializer_list<std::vector<std::uint32_t>> lists) {
        for (const auto& list : lists) push_back(list);
    }
    static FollowLists of(const std::vector<std::vector<std::uint32_t>>& lists) {
        FollowLists out;
        out.starts.reserve(lists.size() + 1);
        for (const auto& list : lists) out.push_back(list);
        return out;
    }

    // The lists one after the other, as views.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FollowList;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = FollowList;

        iterator() = default;
        iterator(const FollowLists* lists, std::size_t p) : lists_(lists), p_(p) {}
        FollowList operator*() const { return (*lists_)[p_]; }
        iterator& operator++() {
            ++p_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++p_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.p_ == b.p_; }

    private:
        const FollowLists* lists_ = nullptr;
        std::size_t p_ = 0;
    };

    // The number of positions.
    std::size_t size() const { return starts.size() - 1; }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }
    FollowList back() const { return (*this)[size() - 1]; }
    FollowList operator[](std::size_t p) const {
        return FollowList(std::span<const FollowRun>(runs.data() + starts[p], starts[p + 1] - starts[p]));
    }
    // Adds the next position's list, joining neighbours into runs.
    void push_back(std::span<const std::uint32_t> entries) {
        for (std::uint32_t p : entries) {
            if (runs.size() > starts.back() && runs.back().end == p) {
                ++runs.back().end;
            } else {
                runs.push_back(FollowRun{p, p + 1});
            }
        }
        starts.push_back(static_cast<std::uint32_t>(runs.size()));
    }
    void push_back(const std::vector<std::uint32_t>& entries) { push_back(std::span<const std::uint32_t>(entries)); }
    // The expanded lists, for code that edits them.
    std::vector<std::vector<std::uint32_t>> expanded() const {
        std::vector<std::vector<std::uint32_t>> out(size());
        for (std::size_t p = 0; p < size(); ++p) out[p].assign((*this)[p].begin(), (*this)[p].end());
        return out;
    }
    friend bool operator==(const FollowLists&, const FollowLists&) = default;
};

}  // namespace velmor::content
