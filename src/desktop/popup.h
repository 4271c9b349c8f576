// popup.h — modal boxes laid over the windows: the box itself, the yes/no
// question, the input box and the information box. They read keys from the
// calling task's key ring, so only tasks (the desktop, console tasks) open them.
#pragma once

namespace vm {

struct win_t;

win_t* boxwopen(int left, int top, int width, int height);   // null: no free number
void boxwclose(win_t* box);                                   // null: the newest box
void close_boxes_of(int tid);      // a task ends with boxes open

int yesnobox(const char* text, int def);   // 1 yes, 0 no, 27 cancelled
int inputwin(const char* title, const char* prompt, char* buf, int len);  // 27 cancelled
void message(const char* title, const char* const* lines, int time);

} // namespace vm
