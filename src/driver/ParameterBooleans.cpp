/*
 * Reads a yes-or-no parameter. An absent or empty key goes to Bio++'s getter under a
 * CoutFormatGuard. A present value is lowercased and matched against two six-word lists, and
 * anything else is refused.
 */
#include "driver/ParameterBooleans.h"

#include <algorithm>
#include <cctype>

#include <Bpp/App/ApplicationTools.h>

#include "driver/CoutFormatGuard.h"
#include "model/RunFailure.h"

namespace tarnvel {

namespace {

const char* const TRUE_WORDS[] = {"true", "yes", "y", "t", "on", "1"};
const char* const FALSE_WORDS[] = {"false", "no", "n", "f", "off", "0"};

std::string lowerCase(std::string text) {
  // tolower goes through unsigned char, so a byte above 127 is passed as a valid value.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The array reference binds only six-element lists, so both word lists must keep exactly six
// entries.
bool isOneOf(const std::string& word, const char* const (&words)[6]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool isAbsent(const std::map<std::string, std::string>& params, const std::string& key) {
  const auto found = params.find(key);
  return found == params.end() || found->second.empty();
}

}  // namespace

bool readBooleanParameter(const std::map<std::string, std::string>& params, const std::string& key,
                          bool defaultValue, int warn) {
  if (isAbsent(params, key)) {
    CoutFormatGuard guard;
    return bpp::ApplicationTools::getBooleanParameter(key, params, defaultValue, "", true, warn);
  }
  // at() finds the key, since isAbsent saw it present and non-empty; "Yes" lowers to "yes" and
  // gives true, while "2" matches neither list and throws.
  const std::string& value = params.at(key);
  const std::string word = lowerCase(value);
  if (isOneOf(word, TRUE_WORDS))
    return true;
  if (isOneOf(word, FALSE_WORDS))
    return false;
  throw RunFailure("Error: " + key + "=" + value + " is not a yes-or-no value; " + key +
                       " must be true or false, yes or no, y or n, t or f, on or off, 1 or 0 "
                       "(in any case).",
                   RunFailure::Stream::Err);
}

}  // namespace tarnvel
