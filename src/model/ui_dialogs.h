// The questions and messages the program puts to the user; the front end shows them as message
// boxes, tests answer them.
#pragma once

#include <string>

enum class Answer { kOk, kCancel, kYes, kNo };

struct UiDialogs {
  virtual ~UiDialogs() = default;
  // OK/Cancel with a question icon, or Yes/No with a stop icon.
  virtual Answer Question(const std::string& text, const std::string& caption, bool yes_no) = 0;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  // The same with an exclamation icon: a refusal rather than a failure.
  virtual void Warning(const std::string& text, const std::string& caption) {
    Message(text, caption);
  }
};
