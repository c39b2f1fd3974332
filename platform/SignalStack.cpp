/*
 * Maps an anonymous block of memory and installs it as the calling thread's alternate signal
 * stack; the destructor turns that stack off before unmapping the memory.
 */
#include "platform/SignalStack.h"

#include <signal.h>
#include <sys/mman.h>

namespace platform {
namespace {

// Enough for the crash handler's backtrace and report; at least the
// system's minimum.
size_t StackSize() {
  const size_t wanted = 64 * 1024;
  // This gives 64 KiB unless the system minimum is larger.
  return wanted < static_cast<size_t>(MINSIGSTKSZ) ? static_cast<size_t>(MINSIGSTKSZ) : wanted;
}

}  // namespace

bool ThreadSignalStack::CurrentThreadHasOne() {
  stack_t current{};
  return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

ThreadSignalStack::ThreadSignalStack() {
  // When the thread already has a stack, memory_ stays null, so the destructor leaves that stack
  // alone.
  if (CurrentThreadHasOne()) return;
  const size_t size = StackSize();
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  // If registration fails, the memory is unmapped at once and the object owns nothing.
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  memory_ = memory;
  size_ = size;
}

ThreadSignalStack::~ThreadSignalStack() {
  // The stack is turned off before munmap so the thread never keeps a signal stack in unmapped
  // memory.
  if (!memory_) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(memory_, size_);
}

}  // namespace platform
