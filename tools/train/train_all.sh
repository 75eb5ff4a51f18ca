#!/bin/sh
# Trains the five machine models and installs each final document in resources/ as
# soon as its rate is done (unless the document already there scores better).
#
# Stage 1 trains 48 kHz from random weights, then starts every other rate from that
# model: the machine is defined in continuous time, so a neighbouring rate only has
# to adapt to the new sample period (and, at 192 kHz, to the other voicing).
# Stages 1 and 2 learn the machine without its line-output stage (the order in which
# this set was first made); stage 3 folds the output gain into each model and fine-tunes
# it against the machine with that gain. Stage 4 redoes 44.1 and 48 kHz with the gentler
# fine-tune (lower learning rate with a warm-up) that suited the later rates. Stage 5
# starts from the better of the stage-3 and stage-4 models of each rate, folds in the
# output stage's inversion and the converter latency, and fine-tunes against the whole
# machine. Stage 6 makes the same folds and refits the dense layer by least squares
# instead of training. Only the documents of stages 5 and 6 are installed, each where it
# scores better than the one already there.
set -e
cd "$(dirname "$0")"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
py=/usr/bin/python3
S1=work/stage1
S2=work/stage2
S3=work/stage3
S4=work/stage4
S5=work/stage5

$py train.py --select pre-emphasis --rate 48000 --updates 300 --lr 5e-3 --work $S1 --machine converter
for r in 44100 96000 88200 192000; do
    $py train.py --select pre-emphasis --rate $r --updates 100 --lr 2e-3 --work $S1 --machine converter --init $S1/48000/S950_48.json
done

$py train.py --select pre-emphasis --rate 48000 --updates 300 --lr 1e-3 --work $S2 --machine converter --init $S1/48000/S950_48.json
$py train.py --select pre-emphasis --rate 44100 --updates 250 --lr 1e-3 --work $S2 --machine converter --init $S1/44100/S950_44.json

$py train.py --select pre-emphasis --rate 48000 --updates 150 --lr 1e-3 --work $S3 --machine gain --fold-output-gain --init $S2/48000/S950_48.json
$py train.py --select pre-emphasis --rate 44100 --updates 150 --lr 1e-3 --work $S3 --machine gain --fold-output-gain --init $S2/44100/S950_44.json
$py train.py --select pre-emphasis --rate 96000 --updates 100 --lr 3e-4 --warmup 30 --work $S3 --machine gain --fold-output-gain --init $S1/96000/S950_96.json
$py train.py --rate 88200 --updates 100 --lr 3e-4 --warmup 30 --work $S3 --machine gain --fold-output-gain --init $S1/88200/S950_88.json
$py train.py --rate 192000 --updates 600 --lr 1e-3 --warmup 50 --work $S3 --machine gain --fold-output-gain --init $S1/192000/SP1200_192.json

$py train.py --rate 44100 --updates 150 --lr 3e-4 --warmup 30 --work $S4 --machine gain --fold-output-gain --init $S2/44100/S950_44.json
$py train.py --rate 48000 --updates 150 --lr 3e-4 --warmup 30 --work $S4 --machine gain --fold-output-gain --init $S2/48000/S950_48.json

# The better model of stages 3 and 4: 44.1 kHz from stage 4, 48 kHz from stage 3 (no update
# of stage 4 beat its folded start, so both documents are the same).
$py train.py --rate 48000 --updates 150 --lr 3e-4 --warmup 30 --work $S5 --install --fold-inversion --init $S3/48000/S950_48.json
$py train.py --rate 44100 --updates 150 --lr 3e-4 --warmup 30 --work $S5 --install --fold-inversion --init $S4/44100/S950_44.json
$py train.py --rate 88200 --updates 150 --lr 3e-4 --warmup 30 --work $S5 --install --fold-inversion --init $S3/88200/S950_88.json
$py train.py --rate 96000 --updates 150 --lr 3e-4 --warmup 30 --work $S5 --install --fold-inversion --init $S3/96000/S950_96.json
$py train.py --rate 192000 --updates 150 --lr 3e-4 --warmup 30 --work $S5 --install --fold-inversion --init $S3/192000/SP1200_192.json

for r in 44100:S950_44:$S4 48000:S950_48:$S3 88200:S950_88:$S3 96000:S950_96:$S3 192000:SP1200_192:$S3; do
    rate=${r%%:*}; rest=${r#*:}; name=${rest%%:*}; from=${rest#*:}
    $py train.py --rate $rate --updates 0 --work work/stage6 --install --fold-inversion --refit-dense --init $from/$rate/$name.json
done
