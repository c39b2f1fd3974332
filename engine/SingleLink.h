// A singly linked list of owned elements. The list deletes its elements
// through their virtual destructors. It has no lock: its owner guards it (or
// one thread alone touches it).
//
// Walk it with iterators; `erase` deletes an element and returns the one
// after it, so that removing while walking never loses the place:
//   for (auto it = list.begin(); it != list.end();)
//     it = dead(*it) ? list.erase(it) : std::next(it);
// Iterators stay valid while other code walks the same list (each walk has
// its own). The older cursor operations (`first`, `next`, `current`,
// `deleteCurrent`, ...) share one cursor per list and are kept for callers
// that walk alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace engine {

template <typename T>
class CSingleLink {
  struct Node {
    T* data;
    Node* next;
  };

 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;

    iterator() = default;
    T* operator*() const { return node_->data; }
    iterator& operator++() {
      previous_ = node_;
      node_ = node_->next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }
    bool operator!=(const iterator& other) const { return node_ != other.node_; }

   private:
    friend class CSingleLink;
    iterator(Node* previous, Node* node) : previous_(previous), node_(node) {}
    Node* previous_ = nullptr;  // the node before (none at the head)
    Node* node_ = nullptr;
  };

  CSingleLink() = default;
  CSingleLink(const CSingleLink&) = delete;
  CSingleLink& operator=(const CSingleLink&) = delete;
  ~CSingleLink() { clear(); }

  iterator begin() { return iterator(nullptr, head_); }
  iterator end() { return iterator(); }
  bool empty() const { return head_ == nullptr; }

  // Deletes the element at `it` and returns the iterator of the one after it.
  iterator erase(iterator it) {
    delete take(it);
    return it;
  }
  // Unlinks the element at `it` without deleting it (now the caller's).
  T* take(iterator& it) {
    T* data = unlink(it);
    it = iterator(it.previous_, it.previous_ ? it.previous_->next : head_);
    return data;
  }

  uint32_t count() const { return count_; }
  T* first() {
    current_ = head_;
    previous_ = nullptr;
    return current_ ? current_->data : nullptr;
  }
  T* next() {
    if (!current_) {
      previous_ = nullptr;
      current_ = head_;
    } else {
      previous_ = current_;
      current_ = current_->next;
    }
    return current_ ? current_->data : nullptr;
  }
  T* current() const { return current_ ? current_->data : nullptr; }

  int pushFront(T* element) {
    if (!element) return -1;
    Node* node = new (std::nothrow) Node{element, head_};
    if (!node) return -1;
    head_ = node;
    current_ = node;
    ++count_;
    return 0;
  }
  int insertBeforeCurrent(T* element) {
    if (!element) return -1;
    if (!previous_) return pushFront(element);
    Node* node = new (std::nothrow) Node{element, current_};
    if (!node) return -1;
    previous_->next = node;
    current_ = node;
    ++count_;
    return 0;
  }
  int pushBack(T* element) {
    if (!element) return -1;
    if (!head_) return pushFront(element);
    Node* node = new (std::nothrow) Node{element, nullptr};
    if (!node) return -1;
    Node* last = head_;
    while (last->next) last = last->next;
    last->next = node;
    ++count_;
    return 0;
  }
  int deleteHead() {
    if (!head_) return -1;
    delete popHead();
    return 0;
  }
  int deleteCurrent() {
    if (!current_) return -1;
    delete removeCurrent();
    return 0;
  }
  void clear() {
    while (head_) {
      Node* node = head_;
      head_ = node->next;
      delete node->data;
      delete node;
    }
    current_ = previous_ = nullptr;
    count_ = 0;
  }
  T* popHead() {
    if (!head_) return nullptr;
    Node* node = head_;
    head_ = node->next;
    previous_ = nullptr;
    current_ = head_;
    --count_;
    T* data = node->data;
    delete node;
    return data;
  }
  T* removeCurrent() {
    if (!current_) return nullptr;
    if (current_ == head_) return popHead();
    Node* node = current_;
    previous_->next = node->next;
    current_ = node->next;
    --count_;
    T* data = node->data;
    delete node;
    return data;
  }

 private:
  T* unlink(const iterator& it) {
    Node* node = it.node_;
    if (it.previous_) it.previous_->next = node->next;
    else head_ = node->next;
    // The shared cursor never points at a freed node.
    if (current_ == node) current_ = node->next;
    if (previous_ == node) previous_ = it.previous_;
    --count_;
    T* data = node->data;
    delete node;
    return data;
  }

  Node* head_ = nullptr;
  Node* current_ = nullptr;
  Node* previous_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace engine
