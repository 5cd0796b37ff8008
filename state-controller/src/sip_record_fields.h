// The fields of the SIP notification records that the controller reads, in one place.
#pragma once

#include "sip-control/kuv_sip_notify.h"

namespace kuv_state {

template <typename Record>
int ResultOf(const Record* msg) {
    return msg->result;
}

inline int KindOf(const KUV_UnholdMsg* msg) {
    return msg->kind;
}
inline CKuvCall* OtherCallOf(const KUV_UnholdMsg* msg) {
    return msg->pOtherCall;
}
inline const char* TextOf(const KUV_IMReceiveMsg* msg) {
    return msg->pText;
}

}  // namespace kuv_state

namespace kuv_state {

// The record whose header the routing passed.
template <typename Record>
Record* RecordOf(NMHDR* header) {
    return KuvNotifyFromHeader<Record>(header);
}

}  // namespace kuv_state
