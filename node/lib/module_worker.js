'use strict';
// The worker thread that runs the module: WASI over the host's files, the
// user break taken at the module's next call into the host, reads from a
// FIFO left to the main thread, which can wait for a writer without
// holding this thread.
const { parentPort, workerData } = require('node:worker_threads');
const fs = require('node:fs');
const { Wasi, ProcessExit, WasiError } = require('./wasi.js');
const { Slot, BREAK_PENDING, DATA_SIZE } = require('./shared_state.js');
const { testUnwindingImports, importsTestUnwinding } = require('./test_unwinding.js');

const state = new Int32Array(workerData.state);
const data = new Uint8Array(workerData.data);
let instance = null;
let breakTaken = false;
let sequence = 0;

// The break, once, at the first call after it came: the module's own
// handling ends the program from here and the call never returns; a module
// still starting, or one without the handling, is stopped with 255.
function beforeCall() {
    if (breakTaken || Atomics.load(state, Slot.break) !== BREAK_PENDING) {
        return;
    }
    breakTaken = true;
    const takeBreak = instance && instance.exports.tolve_user_break;
    if (typeof takeBreak !== 'function' || takeBreak() === 0) {
        throw new ProcessExit(255);
    }
}

// One request to the main thread, waited for; a break that comes while it
// waits is taken here.
function request(message) {
    const id = ++sequence;
    parentPort.postMessage({ ...message, id });
    while (Atomics.load(state, Slot.reply) !== id) {
        Atomics.wait(state, Slot.reply, Atomics.load(state, Slot.reply), 50);
        beforeCall();
    }
    const errno = Atomics.load(state, Slot.errno);
    if (errno !== 0) {
        throw new WasiError(errno);
    }
    return Atomics.load(state, Slot.length);
}

const pipeReader = {
    open(fd) {
        request({ op: 'pipe-open', fd });
    },
    read(fd, buffer) {
        const got = request({ op: 'pipe-read', fd, length: Math.min(buffer.length, DATA_SIZE) });
        buffer.set(data.subarray(0, got));
        return got;
    },
    close(fd) {
        request({ op: 'pipe-close', fd });
    },
};

function run() {
    const wasi = new Wasi({
        args: workerData.args,
        env: workerData.env,
        root: workerData.root,
        moreDirectories: workerData.moreDirectories,
        beforeCall,
        pipeReader,
    });
    const imports = { wasi_snapshot_preview1: wasi.wasiImport };
    if (importsTestUnwinding(workerData.module)) {
        imports.tolve_test = testUnwindingImports(() => instance);
    }
    instance = new WebAssembly.Instance(workerData.module, imports);
    wasi.setMemory(instance.exports.memory);
    try {
        instance.exports._start();
        return 0;
    } catch (error) {
        if (error instanceof ProcessExit) {
            return error.status;
        }
        if (error instanceof WebAssembly.RuntimeError) {
            // A trap: the module stopped itself, as an aborted process does.
            fs.writeSync(2, `${workerData.args[0]}: the module stopped: ${error.message}\n`);
            return 134;
        }
        throw error;
    }
}

parentPort.postMessage({ op: 'exit', status: run() });
