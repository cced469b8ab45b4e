/*
 * Copies the separators and the text into one owned buffer, then walks a cursor through the text:
 * each GetNextToken skips a run of separators, ends the token by overwriting the following
 * separator with NUL and returns it in place.
 */
#include "util/StringTokenizer.h"

#include <cstdlib>
#include <cstring>

#include "util/Log.h"

namespace morvel {

StringTokenizer::StringTokenizer(const char *text, const char *separators)
  : _buffer(nullptr), _separators(nullptr), _next(nullptr)
{
  if (text == nullptr) text = "";
  if (separators == nullptr) separators = "";
  const size_t separatorsSize = strlen(separators) + 1;
  const size_t textSize = strlen(text) + 1;
  _buffer = static_cast<char *>(malloc(separatorsSize + textSize));
  if (_buffer == nullptr) {
    MORVEL_REPORT_OUT_OF_MEMORY("util/StringTokenizer", 41);
    return;
  }
  memcpy(_buffer, separators, separatorsSize);
  memcpy(_buffer + separatorsSize, text, textSize);
  _separators = _buffer;
  _next = _buffer + separatorsSize;
}

StringTokenizer::~StringTokenizer()
{
  free(_buffer);
}

bool StringTokenizer::IsSeparator(char c) const
{
  // strchr also finds the terminating NUL, so without this test the scans would run past the end
  // of the text.
  return (c != '\0') && (strchr(_separators, c) != nullptr);
}

const char *StringTokenizer::GetNextToken()
{
  if (_next == nullptr) return nullptr;
  while (IsSeparator(*_next)) _next++;
  if (*_next == '\0') return nullptr;

  char *token = _next;
  while ((*_next != '\0') && !IsSeparator(*_next)) _next++;
  // At the end of the text _next stays on the NUL, so later calls return null.
  if (*_next != '\0') *_next++ = '\0';
  return token;
}

}  // namespace morvel
