#include "qv/mm/pair_list.h"

#include <memory>

namespace qv::mm {

void freePairNodes(PairNode** head) {
  PairNode* p = *head;
  while (p) {
    std::unique_ptr<PairNode> node(p);  // the chain owns its nodes
    p = p->next;
  }
  *head = nullptr;
}

}  // namespace qv::mm
