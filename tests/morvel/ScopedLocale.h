#ifndef TESTS_MORVEL_SCOPEDLOCALE_H
#define TESTS_MORVEL_SCOPEDLOCALE_H

// Sets the process's locale for a scope and the C locale back after it,
// however the scope ends.

#include <clocale>

class ScopedLocale
{
public:
  explicit ScopedLocale(const char *name) : _set(setlocale(LC_ALL, name) != nullptr) {}
  ~ScopedLocale() { setlocale(LC_ALL, "C"); }
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;

  // False when the locale is missing: the C locale stays.
  bool IsSet() const { return _set; }

private:
  bool _set;
};

#endif
