// Process-wide instance of T, made on first use and kept until process exit.
#pragma once

template <typename T>
class Singleton {
 public:
  static T& Instance() {
    static T* instance = new T();  // lives until exit; lines may come from exit handlers
    return *instance;
  }

 protected:
  Singleton() = default;
  virtual ~Singleton() = default;
};
