"""Trains the machine model for one sample rate and exports its model document.

Run with one thread and a pinned BLAS (see README.md): with the same seed, thread
count and BLAS the weights are bit-identical from run to run.
"""

import argparse
import json
import os
import shutil
import time

import numpy as np
import torch

import data
import machine
import model

DOCUMENTS = {44100: "S950_44.json", 48000: "S950_48.json", 88200: "S950_88.json",
             96000: "S950_96.json", 192000: "SP1200_192.json"}

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))

BAR_PRE_EMPHASIS = 0.01
BAR_PLAIN = 0.002


def score(result, select="bar"):
    """Checkpoints are ranked by the worse of the two ESRs, each relative to its bar,
    or (as the first stages of the shipped set were) by the pre-emphasised ESR alone."""
    if select == "pre-emphasis":
        return result["esr_pre_emphasis"]
    return max(result["esr_pre_emphasis"] / BAR_PRE_EMPHASIS, result["esr_plain"] / BAR_PLAIN)


def learning_rate(base, update, total, warmup):
    """Ramps up over the first updates (a folded start is easily knocked off its
    optimum by Adam's first full-size steps), then steps down late in the run so
    the last checkpoints settle."""
    if update < warmup:
        return base * (update + 1) / warmup
    if update < 0.6 * total:
        return base
    if update < 0.85 * total:
        return base * 0.3
    return base * 0.1


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rate", type=int, required=True, choices=sorted(DOCUMENTS))
    p.add_argument("--updates", type=int, required=True)
    p.add_argument("--init", help="model document to start from")
    p.add_argument("--machine", choices=machine.OUTPUT_STAGES, default="full",
                   help="how much of the machine's output stage to learn (README.md)")
    p.add_argument("--fold-output-gain", action="store_true",
                   help="--init learnt the machine up to its converter: fold the output gain into it first")
    p.add_argument("--fold-inversion", action="store_true",
                   help="--init learnt the machine with its output gain only: fold the inversion "
                        "and the converter latency into it first")
    p.add_argument("--refit-dense", action="store_true",
                   help="refit the dense layer of the start by least squares before training")
    p.add_argument("--lr", type=float, default=5e-3)
    p.add_argument("--select", choices=("bar", "pre-emphasis"), default="bar",
                   help="how checkpoints are ranked")
    p.add_argument("--warmup", type=int, default=0, help="updates of linear learning-rate ramp")
    p.add_argument("--batch", type=int, default=32)
    p.add_argument("--chunk", type=int, default=2048)
    p.add_argument("--validate-every", type=int, default=96)
    p.add_argument("--seed", type=int, default=0)
    p.add_argument("--work", default=os.path.join(HERE, "work"))
    p.add_argument("--install", action="store_true",
                   help="copy the document to resources/ unless the one there scores better")
    a = p.parse_args()

    torch.set_num_threads(1)
    torch.manual_seed(a.seed)
    rng = np.random.default_rng(a.seed)
    work = os.path.join(a.work, str(a.rate))
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "train.log"), "a")

    def say(text):
        line = time.strftime("%H:%M:%S ") + text
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    start = time.process_time()
    x_train, y_train = data.training_set(a.rate, output_stage=a.machine)
    x_val, y_val = data.validation_set(a.rate, output_stage=a.machine)
    say(f"rate {a.rate}: {x_train.shape[0]} training clips, {x_val.shape[0]} validation clips "
        f"of {x_train.shape[1]} samples; init {a.init or 'random'}; {a.updates} updates")

    net = model.load_document(a.init) if a.init else model.SimpleRNN()
    if a.fold_output_gain:
        gain = machine.output_gain(machine.voicing_for_rate(a.rate))
        unit = model.fold_output_gain(net, gain, x_train[:8])
        say(f"folded output gain {gain:.4f} into the start, unit {unit} rebuilt as pass-through")
    if a.fold_inversion:
        latency = machine.converter_latency(a.rate)
        units = model.fold_inversion_and_latency(net, latency, x_train[:8])
        say(f"folded the inversion and {latency} sample(s) of latency into the start, units {units} rebuilt")
    if a.refit_dense:
        model.refit_dense(net, x_train[:a.batch], y_train[:a.batch])
        say(f"refitted the dense layer over {a.batch} training clips")
    opt = torch.optim.Adam(net.parameters(), lr=a.lr)
    best = model.evaluate(net, x_val, y_val)
    best_state = {k: v.clone() for k, v in net.state_dict().items()}
    say(f"update 0 validation {best}")

    chunks_per_clip = x_train.shape[1] // a.chunk
    update = 0
    running = []
    while update < a.updates:
        pick = rng.choice(x_train.shape[0], a.batch, replace=False)
        xb = torch.from_numpy(x_train[pick]).unsqueeze(-1)
        yb = torch.from_numpy(y_train[pick]).unsqueeze(-1)
        state = None
        for c in range(chunks_per_clip):
            if update >= a.updates:
                break
            for g in opt.param_groups:
                g["lr"] = learning_rate(a.lr, update, a.updates, a.warmup)
            s = slice(c * a.chunk, (c + 1) * a.chunk)
            loss, state = model.train_step(net, opt, xb[:, s], yb[:, s], state)
            running.append(loss)
            update += 1
            if update % a.validate_every == 0 or update == a.updates:
                v = model.evaluate(net, x_val, y_val)
                mark = ""
                if score(v, a.select) < score(best, a.select):
                    best, best_state, mark = v, {k: t.clone() for k, t in net.state_dict().items()}, " best"
                say(f"update {update} loss {np.mean(running):.5f} validation "
                    f"pre {v['esr_pre_emphasis']:.5f} plain {v['esr_plain']:.5f}{mark} "
                    f"cpu {time.process_time() - start:.0f} s")
                running = []

    net.load_state_dict(best_state)
    path = os.path.join(work, DOCUMENTS[a.rate])
    model.save_document(net, path)
    # The number that counts is the one the exported float32 document gives.
    result = model.evaluate(model.load_document(path), x_val, y_val)
    result.update(rate=a.rate, updates=a.updates, init=a.init, machine=a.machine,
                  cpu_seconds=round(time.process_time() - start))
    say(f"exported {path}: {result}")
    with open(os.path.join(work, "metrics.json"), "w") as f:
        json.dump(result, f, indent=1)

    if a.install:
        target = os.path.join(RESOURCES, DOCUMENTS[a.rate])
        if os.path.exists(target):
            current = model.evaluate(model.load_document(target), x_val, y_val)
            if score(current) <= score(result):
                say(f"kept {target}: it scores {current}")
                return
        shutil.copyfile(path, target)
        say(f"installed {target}")


if __name__ == "__main__":
    main()
