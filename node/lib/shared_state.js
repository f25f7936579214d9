'use strict';
// The words the main thread and the module's worker share.
const Slot = {
    break: 0,   // BREAK_PENDING once a user break has come
    reply: 1,   // the number of the request the main thread has answered
    errno: 2,   // its failure (the host's errno name, by number), or 0
    length: 3,  // its byte count
};
const SLOT_COUNT = 4;
const BREAK_PENDING = 1;
// The most a read from a FIFO hands over at once.
const DATA_SIZE = 65536;

module.exports = { Slot, SLOT_COUNT, BREAK_PENDING, DATA_SIZE };
