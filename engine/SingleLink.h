// A singly linked list of owned elements with a cursor. The list deletes its
// elements through their virtual destructors. It has no lock: its owner
// guards it. Walking while removing: `first`; on removal `deleteCurrent` and
// go on with `current`; else `next`; stop at null.
#pragma once

#include <cstdint>
#include <new>

namespace engine {

template <typename T>
class CSingleLink {
  struct Node {
    T* data;
    Node* next;
  };

 public:
  CSingleLink() = default;
  CSingleLink(const CSingleLink&) = delete;
  CSingleLink& operator=(const CSingleLink&) = delete;
  ~CSingleLink() { clear(); }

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
  Node* head_ = nullptr;
  Node* current_ = nullptr;
  Node* previous_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace engine
