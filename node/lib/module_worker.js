'use strict';
// The worker thread that runs the module: WASI over the host's files, and
// the user break taken at the module's next call into the host. While the
// module waits on a FIFO, the main thread can wake the wait (run.js).
const { parentPort, workerData } = require('node:worker_threads');

// A test's break at this thread's first line (run.js names the stages).
function breakAtStage(stage) {
    const [breakStage, breakSignal = 'SIGINT'] = (workerData.breakAt || '').split(':');
    if (breakStage === stage) {
        process.kill(process.pid, breakSignal);
    }
}
breakAtStage('thread');
parentPort.postMessage({ op: 'up' });

const fs = require('node:fs');
const { Wasi, ProcessExit } = require('./wasi.js');
const { Slot, BREAK_PENDING } = require('./shared_state.js');

const state = new Int32Array(workerData.state);
let instance = null;
let breakTaken = false;
const announced = new Set();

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

// A call on a FIFO that may wait: the main thread learns the FIFO's name
// once, and while the call waits it may wake it for a break.
const blocking = {
    begin(hostPath) {
        if (!announced.has(hostPath)) {
            announced.add(hostPath);
            parentPort.postMessage({ op: 'fifo', path: hostPath });
        }
        Atomics.store(state, Slot.blocked, 1);
    },
    end() {
        Atomics.store(state, Slot.blocked, 0);
    },
};

function run({ module, args, env, root, moreDirectories, importProviders }) {
    const wasi = new Wasi({ args, env, root, moreDirectories, beforeCall, blocking });
    const imports = { wasi_snapshot_preview1: wasi.wasiImport };
    for (const { module: name } of WebAssembly.Module.imports(module)) {
        if (imports[name] === undefined && importProviders[name] !== undefined) {
            imports[name] = require(importProviders[name]).imports(() => instance);
        }
    }
    instance = new WebAssembly.Instance(module, imports);
    wasi.setMemory(instance.exports.memory);
    breakAtStage('instance');
    if (workerData.breakAt !== undefined) {
        // The test's break has been sent: the module starts once it is here.
        Atomics.wait(state, Slot.break, 0);
    }
    try {
        instance.exports._start();
        return 0;
    } catch (error) {
        if (error instanceof ProcessExit) {
            return error.status;
        }
        if (error instanceof WebAssembly.RuntimeError) {
            // A trap: the module stopped itself, as an aborted process does.
            fs.writeSync(2, `${args[0]}: the module stopped: ${error.message}\n`);
            return 134;
        }
        throw error;
    }
}

// The module, compiled, and what it runs with come from the main thread,
// which makes them while this thread starts.
parentPort.once('message', (start) => {
    parentPort.postMessage({ op: 'exit', status: run(start) });
});
