'use strict';
// The words the main thread and the module's worker share.
const Slot = {
    break: 0,    // BREAK_PENDING once a user break has come
    blocked: 1,  // 1 while the module waits in a call on a FIFO
};
const SLOT_COUNT = 2;
const BREAK_PENDING = 1;

module.exports = { Slot, SLOT_COUNT, BREAK_PENDING };
