// A batch: the runs of one Run, handed to the pool's workers as they come
// free, every worker busy from the start.

const $ = (id) => document.getElementById(id);

const batch = { runs: [], queue: [], active: 0, id: 0, stopped: false, tally: new Tally(0) };

function onWorkerMessage(worker, message) {
    const run = worker.run;
    if (!run || run.id !== message.id) {
        return;
    }
    if (message.type === 'change') {
        applyChange(run.directory, message.change);
    } else if (message.type === 'exit') {
        finishRun(worker, message.result);
    }
}

function applyChange(directory, change) {
    if (change.op === 'truncate') {
        directory.set(change.name, new Uint8Array(0));
    } else if (change.op === 'write') {
        const old = directory.get(change.name) || new Uint8Array(0);
        const grown = new Uint8Array(Math.max(old.length, change.offset + change.bytes.length));
        grown.set(old);
        grown.set(change.bytes, change.offset);
        directory.set(change.name, grown);
    }
}

// Starts as many runs as the pool allows: a free worker takes the next run
// at once, even one that has not started yet (a worker takes its messages
// in order), and the pool grows to its size while runs are waiting.
function dispatch() {
    while (batch.queue.length > 0) {
        let worker = pool.workers.find((candidate) => candidate.hasModule && !candidate.run);
        if (!worker) {
            if (pool.workers.length >= Math.min(pool.size, batch.queue.length + batch.active)) {
                return;
            }
            worker = startWorker();
            if (!worker.hasModule) {
                return;
            }
        }
        const run = batch.queue.shift();
        worker.run = run;
        run.state = 'running';
        run.started = performance.now();
        batch.active += 1;
        showRunSoon(run);
        if (worker.breakFlag) {
            Atomics.store(worker.breakFlag, 0, 0);
        }
        worker.thread.postMessage({ type: 'run', id: run.id, entries: run.entries });
    }
}

function finishRun(worker, result) {
    const run = worker.run;
    worker.run = null;
    batch.active -= 1;
    run.state = 'done';
    run.result = result;
    run.out = run.directory.get('tolve.out');
    result.stopped = run.stopping === true;
    batch.tally.add(result);
    showRunSoon(run);
    dispatch();
    if (batch.active === 0 && batch.queue.length === 0) {
        batchDone();
    }
}

// Stop: every running program ends as a user break, and runs not yet
// started are not started. Through the shared flag the program ends
// itself, as it does on a break elsewhere. Without it, or when the
// program does not end soon after, the worker is ended where it stands:
// the directory keeps what the program had written by then (the page
// saw every change as it was made), the status is 255 and there is no
// message, as after a break at that moment.
const BreakGrace = 500;

function stopAll() {
    if ($('stop').disabled) {
        return;
    }
    const running = batch.active;
    batch.stopped = true;
    for (const run of batch.queue) {
        run.state = 'not run';
        showRunSoon(run);
    }
    batch.queue = [];
    keepFocusFrom($('stop'));
    $('stop').disabled = true;
    for (const worker of [...pool.workers]) {
        const run = worker.run;
        if (!run || run.stopping) {
            continue;
        }
        run.stopping = true;
        if (worker.breakFlag) {
            Atomics.store(worker.breakFlag, 0, 1);
            setTimeout(() => {
                if (worker.run === run) {
                    endWorker(worker);
                }
            }, BreakGrace);
        } else {
            endWorker(worker);
        }
    }
    if (running === 0) {
        batchDone();
    }
}

function endWorker(worker) {
    retireWorker(worker);
    const empty = new Uint8Array(0);
    finishRun(worker, {
        status: 255, crash: null, stdout: empty, stderr: empty, ring: null,
        milliseconds: performance.now() - worker.run.started,
    });
}

function batchDone() {
    showPendingRuns();
    keepFocusFrom($('stop'));
    $('stop').disabled = true;
    $('run').disabled = false;
    const stopped = batch.stopped ? ' Stopped by the user.' : '';
    const single = batch.runs.length === 1 && batch.runs[0].state === 'done';
    if (single) {
        showSingle(batch.runs[0], stopped);
    } else {
        say(`Finished ${batch.tally.text()}.${stopped}`);
        // The batch's top comes into sight: its summary, what to save, the
        // first rows.
        $('results').scrollIntoView({ block: 'start' });
        $('summary').focus({ preventScroll: true });
    }
    performance.mark('tolve-batch-done');
}

// sources: [{ label, parts, content }]: the run's name in the table, its
// folder in the zip as parts of a path, and its tolve.in (a File, bytes,
// or null for none).
function startBatch(sources) {
    if (!pool.module) {
        say('The program is still loading.');
        return;
    }
    const existingOut = $('existing-out').checked ? encodedText($('existing-out-text').value) : null;
    const labels = new UniqueNames({ safe: false });
    const paths = new UniqueNames({ safe: true, reserved: [ResultsFile] });
    batch.id += 1;
    batch.stopped = false;
    batch.runs = sources.map((source, index) => {
        const entries = {};
        if (source.content !== null) {
            entries['tolve.in'] = source.content;
        }
        if (existingOut) {
            entries['tolve.out'] = existingOut.slice();
        }
        const directory = new Map();
        if (existingOut) {
            directory.set('tolve.out', existingOut.slice());
        }
        return {
            id: `${batch.id}.${index}`, label: labels.take([source.label]), path: paths.take(source.parts),
            entries, directory, state: 'waiting', result: null, out: undefined, row: null, started: 0,
        };
    });
    batch.queue = [...batch.runs];
    batch.active = 0;
    batch.tally = new Tally(batch.runs.length);
    buildTable();
    $('stop').disabled = false;
    keepFocusFrom($('run'));
    $('run').disabled = true;
    say(batch.runs.length === 1 ? 'Running.' : `Running ${batch.runs.length} files.`);
    dispatch();
}
