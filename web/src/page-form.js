// The form: where tolve.in comes from, the options, Run and Stop, and the
// keys (Ctrl+Enter runs, Escape stops).

function say(text) {
    $('status').textContent = text;
}

function encodedText(text) {
    const lineEnd = document.querySelector('input[name="line-end"]:checked').value === 'crlf' ? '\r\n' : '\n';
    return new TextEncoder().encode(text.replace(/\r\n?|\n/g, lineEnd));
}

// The focus never falls to the page's body: a control about to be turned
// off hands it on first, to Stop while a batch runs, else to the results.
function keepFocusFrom(element) {
    if (document.activeElement !== element) {
        return;
    }
    const stop = $('stop');
    if (element !== stop && !stop.disabled) {
        stop.focus();
    } else {
        $('results').hidden = false;
        $('summary').focus();
    }
}

// Dropped files and folders take the place of those chosen in the form.
let droppedRuns = null;

function chosenSources() {
    return droppedRuns || [...chosenFiles(), ...chosenFolders()];
}

function onRun() {
    if ($('run').disabled) {
        return;
    }
    const source = document.querySelector('input[name="source"]:checked').value;
    if (source === 'text') {
        startBatch([{ label: 'typed text', parts: ['typed text'], content: encodedText($('text').value) }]);
    } else if (source === 'none') {
        startBatch([{ label: 'no tolve.in', parts: ['no tolve.in'], content: null }]);
    } else {
        const sources = chosenSources();
        if (sources.length === 0) {
            say('Nothing chosen: choose or drop tolve.in files, or a folder that holds some, first.');
            $('files').focus();
            return;
        }
        startBatch(sources);
    }
}

function showChosen(how) {
    $('source-files').checked = true;
    updateSource();
    const count = chosenSources().length;
    const runs = count === 1 ? `1 run ${how}` : `${count} runs ${how}`;
    $('files-chosen').textContent = count ? `${runs}. Each runs as its own program.` : '';
    say(count ? `${runs}. Press Run.` : 'Nothing to run: no file chosen, and no folder with a tolve.in in it or below it.');
}

function onDrop(transfer) {
    const { loose, all } = droppedSources(transfer);
    droppedRuns = loose;
    showChosen('dropped');
    if (all) {
        const run = $('run');
        run.disabled = true;
        say('Reading the dropped folders…');
        all.then((runs) => {
            droppedRuns = runs;
        }, (error) => {
            say(`The dropped folders could not be read: ${error.message}`);
        }).finally(() => {
            run.disabled = !pool.module || !$('stop').disabled;
            showChosen('dropped');
        });
    }
}

function updateSource() {
    const source = document.querySelector('input[name="source"]:checked').value;
    $('text-part').hidden = source !== 'text';
    $('files-part').hidden = source !== 'files';
    $('line-end-part').hidden = source !== 'text';
    $('existing-out-text').disabled = !$('existing-out').checked;
}

function onKey(event) {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        onRun();
    } else if (event.key === 'Escape' && !$('stop').disabled && !$('ring-dialog').open) {
        event.preventDefault();
        stopAll();
    }
}

function base64Bytes(text) {
    if (typeof Uint8Array.fromBase64 === 'function') {
        return Uint8Array.fromBase64(text);  // it skips the line ends
    }
    const binary = atob(text.replace(/\s+/g, ''));
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
        data[i] = binary.charCodeAt(i);
    }
    return data;
}

function compileModule() {
    const embedded = $('tolve-module');
    if (!embedded) {
        throw new Error('the page holds no module');
    }
    return compiled(base64Bytes(embedded.textContent));
}

function start() {
    for (const radio of document.querySelectorAll('input[name="source"]')) {
        radio.addEventListener('change', updateSource);
    }
    $('existing-out').addEventListener('change', updateSource);
    $('files').addEventListener('change', () => {
        droppedRuns = null;
        showChosen('chosen');
    });
    $('folder').addEventListener('change', () => {
        droppedRuns = null;
        showChosen('chosen');
    });
    $('run').addEventListener('click', onRun);
    $('stop').addEventListener('click', stopAll);
    $('copy').addEventListener('click', copyResult);
    $('failures-only').addEventListener('change', showFailuresOnly);
    $('save-all').addEventListener('click', () => saveBytes(resultsZip(), 'tolve-results.zip', 'application/zip'));
    $('save-csv').addEventListener('click', () => saveBytes(resultsCsv(), ResultsFile, 'text/csv'));
    $('ring-close').addEventListener('click', () => $('ring-dialog').close());
    document.addEventListener('keydown', onKey);
    // Files may be dropped anywhere on the page; the box shows where.
    const drop = $('drop');
    const carriesFiles = (event) => [...(event.dataTransfer?.types || [])].includes('Files');
    document.addEventListener('dragover', (event) => {
        if (carriesFiles(event)) {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
            drop.classList.add('over');
        }
    });
    document.addEventListener('dragleave', (event) => {
        if (event.relatedTarget === null) {
            drop.classList.remove('over');
        }
    });
    document.addEventListener('drop', (event) => {
        drop.classList.remove('over');
        if (carriesFiles(event)) {
            event.preventDefault();
            onDrop(event.dataTransfer);
        }
    });
    updateSource();
    try {
        compileModule();
    } catch (error) {
        say(`The program could not be loaded: ${error.message}`);
        return;
    }
    $('run').disabled = false;
    say('Ready.');
    // The first worker starts once Run may be pressed, in a task of its
    // own: a worker takes some twenty milliseconds to start, and its start
    // needs the page's own thread twice (to start its thread, and to hand
    // it the messages sent before it ran), which would hold up a Run
    // pressed at once. That first run, if small, runs on the page instead
    // (see runOnPageFirst); a batch starts the workers it needs itself.
    setTimeout(() => {
        try {
            if (pool.workers.length === 0) {
                startWorker();
            }
        } catch (error) {
            $('run').disabled = true;
            say(`The program cannot run here: ${error.message}`);
        }
    }, 0);
}

if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
} else {
    start();
}
