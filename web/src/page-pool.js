// The page's side from here on; the worker has what it needs above.
if (typeof document === 'undefined') {
    if (typeof WorkerGlobalScope !== 'undefined') {
        workerMain();
    }
    return;
}

// The pool of workers, each running one program at a time, and the module
// they run.

// The workers; a Stop ends them.
const pool = {
    module: null,
    workers: [],
    size: Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1)),
};

function workerUrl() {
    if (!pool.workerUrl) {
        pool.workerUrl = URL.createObjectURL(new Blob([`(${tolvePage})();\n`], { type: 'text/javascript' }));
    }
    return pool.workerUrl;
}

// A worker starts at once and gets the module when it is compiled; it
// takes runs from then on, even before it has started, since a worker
// takes its messages in order. It holds up to RunsAhead runs: the one it
// runs and the next, which it starts without waiting for the page. Where the page may share memory with it
// (a page served cross-origin isolated), a flag in shared memory carries
// a user break into the running program; elsewhere a Stop ends the
// worker.
const RunsAhead = 2;
const canShare = typeof SharedArrayBuffer === 'function' && self.crossOriginIsolated === true;

function startWorker() {
    const worker = {
        thread: new Worker(workerUrl()), runs: [], hasModule: false,
        breakFlag: canShare ? new Int32Array(new SharedArrayBuffer(4)) : null,
    };
    worker.thread.onmessage = (event) => onWorkerMessage(worker, event.data);
    // A worker that fails (out of memory, say) is replaced; the run it
    // ran, if any, is reported as a crash, and the next it held waits for
    // another worker.
    worker.thread.onerror = (event) => {
        event.preventDefault();
        retireWorker(worker);
        if (worker.runs.length > 0) {
            const empty = new Uint8Array(0);
            requeue(worker.runs.splice(1));
            finishRun(worker, worker.runs[0], {
                status: 0, crash: event.message || 'the worker failed', stdout: empty, stderr: empty, ring: null,
                milliseconds: performance.now() - worker.runs[0].started,
            });
        }
    };
    pool.workers.push(worker);
    if (pool.module) {
        sendModule(worker);
    }
    return worker;
}

function retireWorker(worker) {
    worker.thread.terminate();
    pool.workers.splice(pool.workers.indexOf(worker), 1);
    if (pool.workers.length === 0) {
        startWorker();
    }
}

function sendModule(worker) {
    if (worker.hasModule) {
        return;
    }
    worker.hasModule = true;
    try {
        worker.thread.postMessage({ type: 'module', module: pool.module, breakFlag: worker.breakFlag });
    } catch (error) {
        // A browser that cannot hand a compiled module to a worker gets
        // the bytes to compile there.
        worker.breakFlag = null;
        worker.thread.postMessage({ type: 'module', bytes: pool.moduleBytes });
    }
}

// The module: the page holds it in base64, at its end, and it is
// compiled at once and synchronously, which takes about a millisecond for
// a module of this size; an asynchronous compile ends only in a task of
// the page's own thread, which the page's layout may hold for tens of
// milliseconds. Every worker gets it as soon as it is there.
function compiled(bytes) {
    pool.moduleBytes = bytes;
    pool.module = new WebAssembly.Module(bytes);
    performance.mark('tolve-module-compiled');
    for (const worker of pool.workers) {
        sendModule(worker);
    }
    return pool.module;
}

// The CRC-32 of the zip format (the reflected polynomial EDB88320).
