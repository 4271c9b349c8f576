// iowait.h — waiting for descriptors (sockets, the terminal) inside the task
// kernel. The scheduler includes them in its poll(), so an idle box sleeps in
// the kernel instead of spinning.
#pragma once

namespace vm {

// Sleeps like wdelay(ms) but wakes as soon as fd reports one of `events`
// (POLLIN, POLLOUT). Returns the poll revents, 0 on time-out, -1 when it could
// not wait (no current task, or the task is locked).
int wait_fd(int fd, short events, unsigned ms);

// A standing watch: cb runs in the scheduler (no current task: it must not
// yield) whenever fd reports one of `events`. One watch per descriptor.
using io_callback = void (*)(int fd, short revents, void* arg);
int add_watch(int fd, short events, io_callback cb, void* arg);   // 0, or -1 table full
void del_watch(int fd);

} // namespace vm
