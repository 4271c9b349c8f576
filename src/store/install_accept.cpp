// install_accept.cpp — puts the acceptance decision, the address updates, the
// answers, the automatic mails and the body receiver into storing.
#include "store/accept.h"

#include "store/body.h"
#include "store/store_hooks.h"

namespace vm {

accept_hooks_t accept_hooks;

void install_accept()
{
    store_hooks.wantmail = wantmail;
    store_hooks.update_mail = update_mail;
    store_hooks.save_em = save_em;
    store_hooks.add_unknown = add_unknown;
    store_hooks.generate_ack = generate_ack;
    store_hooks.answer = putanswer;
    store_hooks.writetext = writetext;
}

} // namespace vm
