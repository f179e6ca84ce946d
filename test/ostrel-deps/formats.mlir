// One fixture in all formats: a carried RAW of distance 1, a same-iteration
// record, an open bound (symbolic trip count), an else region exactly where
// the then region is not, and ordering records between the nests.
// RUN: ostrel-deps %s | FileCheck %s --check-prefix=TEXT
// RUN: ostrel-deps --format=json %s | FileCheck %s --check-prefix=JSON
// RUN: ostrel-deps --format=json %s | %python -c "import json, sys; json.load(sys.stdin)"
// RUN: ostrel-deps --format=dot --types=RAW,WAR,WAW,RAR --kinds=loop-carried,same-iteration,ordering %s | FileCheck %s --check-prefix=DOT

#even = affine_set<(d0) : (d0 mod 2 == 0)>
func.func @kinds(%A: memref<100xf32>, %B: memref<100xf32>, %n: index) {
  affine.for %i = 0 to 99 {
    %a = affine.load %A[%i] : memref<100xf32>
    affine.store %a, %A[%i + 1] : memref<100xf32>
    %b = affine.load %A[%i + 1] : memref<100xf32>
  }
  affine.for %i = 0 to %n {
    affine.for %j = 0 to 10 {
      %c = affine.load %B[%j] : memref<100xf32>
      affine.store %c, %B[%j] : memref<100xf32>
    }
  }
  affine.for %i = 0 to 10 {
    affine.if #even(%i) {
      %d = affine.load %B[%i] : memref<100xf32>
    } else {
      %cst = arith.constant 0.0 : f32
      affine.store %cst, %B[%i] : memref<100xf32>
    }
  }
  return
}

// TEXT-LABEL: func @kinds  {{.*}}formats.mlir:10:1
// TEXT-NEXT:  #0  affine.load   read   %arg0[%arg3]      in L0     {{.*}}formats.mlir:12:10
// TEXT-NEXT:      <- #1  RAW  depth 1  loop-carried    HasDependence  L0[1, 1]
// TEXT-NEXT:      <- #2  RAR  depth 1  loop-carried    HasDependence  L0[1, 1]
// TEXT-NEXT:  #1  affine.store  write  %arg0[%arg3 + 1]  in L0
// TEXT-NEXT:      <- #0  WAR  depth 1  loop-carried    NoDependence
// TEXT-NEXT:      <- #2  WAR  depth 1  loop-carried    NoDependence
// TEXT-NEXT:  #2  affine.load   read   %arg0[%arg3 + 1]  in L0
// TEXT-NEXT:      <- #0  RAR  depth 1  loop-carried    NoDependence
// TEXT-NEXT:      <- #1  RAW  depth 1  loop-carried    NoDependence
// TEXT-NEXT:      <- #1  RAW  depth 1  same-iteration  HasDependence  L0[0, 0]
// TEXT-NEXT:  #3  affine.load   read   %arg1[%arg4]      in L1 L2
// TEXT-NEXT:      <- #4  RAW  depth 1  loop-carried    HasDependence  L1[1, +inf] L2[0, 0]
// TEXT-NEXT:      <- #4  RAW  depth 2  loop-carried    NoDependence
// TEXT:       #5  affine.load   read   %arg1[%arg3]      in L3
// TEXT-NEXT:      <- #6  RAW  depth 1  loop-carried    NoDependence
// TEXT-NEXT:      <- #4  RAW  depth 1  ordering        HasDependence
// TEXT-NEXT:  #6  affine.store  write  %arg1[%arg3]      in L3
// TEXT-NEXT:      <- #5  WAR  depth 1  loop-carried    NoDependence
// TEXT-NEXT:      <- #3  WAR  depth 1  ordering        HasDependence
// TEXT-NEXT:      <- #4  WAW  depth 1  ordering        HasDependence
// TEXT-NEXT:  ordering: not in the analysis' table; the report's test within one iteration of the loops the two share
// TEXT-NEXT:  loops:
// TEXT-NEXT:    L0  affine.for %arg3  depth 1  sequential  1 HasDependence, 0 Failure, min distance 1  {{.*}}formats.mlir:11:3
// The store to B[j] repeats in every iteration of i: a write with itself.
// TEXT-NEXT:    L1  affine.for %arg3  depth 1  sequential  3 HasDependence, 0 Failure, min distance 1
// TEXT-NEXT:    L2  affine.for %arg4  depth 2  parallel    0 HasDependence, 0 Failure
// TEXT-NEXT:    L3  affine.for %arg3  depth 1  parallel    0 HasDependence, 0 Failure

// Keys are sorted; open bounds are strings.
// JSON:      "functions": [
// JSON:          "accesses": [
// JSON-NEXT:       {
// JSON-NEXT:         "access": "read",
// JSON-NEXT:         "dependences": [
// JSON-NEXT:           {
// JSON-NEXT:             "carrier": 0,
// JSON-NEXT:             "components": [
// JSON-NEXT:               {
// JSON-NEXT:                 "lb": 1,
// JSON-NEXT:                 "lbIterations": 1,
// JSON-NEXT:                 "loop": 0,
// JSON-NEXT:                 "ub": 1,
// JSON-NEXT:                 "ubIterations": 1
// JSON-NEXT:               }
// JSON-NEXT:             ],
// JSON-NEXT:             "depth": 1,
// JSON-NEXT:             "failure": null,
// JSON-NEXT:             "inTable": true,
// JSON-NEXT:             "sameIteration": false,
// JSON-NEXT:             "source": 1,
// JSON-NEXT:             "type": "RAW",
// JSON-NEXT:             "verdict": "HasDependence"
// JSON-NEXT:           },
// JSON:             "carrier": null,
// JSON:             "sameIteration": true,
// JSON-NEXT:        "source": 1,
// JSON:             "ub": "+inf",
// JSON-NEXT:        "ubIterations": "+inf"
// The load of B[i] after the nest that stores B[j]: an ordering record.
// JSON:             "inTable": false,
// JSON-NEXT:        "sameIteration": true,
// JSON-NEXT:        "source": 4,
// JSON-NEXT:        "type": "RAW",
// JSON-NEXT:        "verdict": "HasDependence"
// JSON:             "location": "{{.*}}formats.mlir:22:3",
// JSON-NEXT:        "number": 3,
// JSON-NEXT:        "op": "affine.for",
// JSON-NEXT:        "parent": null,
// JSON-NEXT:        "step": 1,
// JSON-NEXT:        "summary": {
// JSON-NEXT:          "dependences": 0,
// JSON-NEXT:          "failureReasons": {},
// JSON-NEXT:          "failures": 0,
// JSON-NEXT:          "minDistance": null,
// JSON-NEXT:          "minDistanceIterations": null,
// JSON-NEXT:          "nonReduction": null,
// JSON-NEXT:          "unanalysed": 0,
// JSON-NEXT:          "untestedPairs": 0,
// JSON-NEXT:          "untestedReason": null,
// JSON-NEXT:          "verdict": "parallel"
// JSON-NEXT:        }
// JSON:         "name": "kinds"
// JSON:       "version": 3

// DOT-LABEL: digraph "kinds" {
// Loops are boxes framed in their verdict's colour; a loop body's
// operations form one row, in text order.
// DOT:         subgraph cluster_L0 {
// DOT-NEXT:      label="L0 affine.for %arg3: sequential\nmin distance 1 (#0 <- #1 RAW)";
// DOT-NEXT:      color=darkorange3;
// DOT-NEXT:      tooltip="{{.*}}formats.mlir:11:3";
// DOT-NEXT:      { rank=same;
// DOT-NEXT:        a0 [label="#0 affine.load\nread %arg0[%arg3]", tooltip="{{.*}}formats.mlir:12:10"];
// DOT-NEXT:        a1 [label="#1 affine.store\nwrite %arg0[%arg3 + 1]", tooltip="{{.*}}formats.mlir:13:5", style=bold];
// DOT:         subgraph cluster_L1 {
// DOT:           subgraph cluster_L2 {
// DOT:               a3 [label=
// DOT:         subgraph cluster_L3 {
// DOT-NEXT:      label="L3 affine.for %arg3: parallel";
// DOT:         legend [shape=plaintext
// Invisible edges chain the operations in text order: rows top to bottom.
// DOT:         a0 -> a1 [style=invis];
// DOT-NEXT:    a1 -> a2 [style=invis];
// DOT-NEXT:    a0 -> a3 [style=invis, weight=10];
// DOT:         edge [constraint=false];
// Edges name the carrying loop, with its distance, and the record in the
// tooltip (failure-reasons.mlir shows the reasons of undecided ones).
// DOT-NEXT:    a1 -> a0 [{{x?}}label="RAW L0[1, 1]", tooltip="#0 <- #1 RAW depth 1 loop-carried HasDependence L0[1, 1]", color=red, fontcolor=red];
// DOT-NEXT:    a2 -> a0 [{{x?}}label="RAR L0[1, 1]", tooltip="#0 <- #2 RAR depth 1 loop-carried HasDependence L0[1, 1]", color=gray60, fontcolor=gray60];
// DOT-NEXT:    a1 -> a2 [{{x?}}label="RAW same iteration", tooltip="#2 <- #1 RAW depth 1 same-iteration HasDependence L0[0, 0]", color=red, fontcolor=red, style=dotted];
// DOT-NEXT:    a4 -> a3 [{{x?}}label="RAW L1[1, +inf]", tooltip="#3 <- #4 RAW depth 1 loop-carried HasDependence L1[1, +inf] L2[0, 0]", color=red, fontcolor=red];
// DOT:         a4 -> a5 [label="RAW ordering", tooltip="#5 <- #4 RAW depth 1 ordering HasDependence", color=red, fontcolor=red, style=dotted, arrowhead=empty];
// DOT-NEXT:    a3 -> a6 [label="WAR ordering", {{.*}}, style=dotted, arrowhead=empty];
// DOT-NEXT:    a4 -> a6 [label="WAW ordering", {{.*}}, style=dotted, arrowhead=empty];
// A write paired with itself across a loop: a loop on its node.
// DOT-NEXT:    a4 -> a4 [{{x?}}label="WAW L1 itself", tooltip="#4 <- #4 WAW itself across L1 HasDependence", color=darkgreen, fontcolor=darkgreen];
// DOT-NEXT:  }

// --table-only shows the analysis' table alone, in every format.
// RUN: ostrel-deps --table-only %s | FileCheck %s --check-prefix=TABLE
// RUN: ostrel-deps --table-only --format=json %s | FileCheck %s --check-prefix=TABLE-JSON
// RUN: ostrel-deps --table-only --format=dot %s | FileCheck %s --check-prefix=TABLE-DOT
// TABLE-NOT:      ordering
// TABLE:          #6  affine.store  write  %arg1[%arg3]      in L3
// TABLE-NEXT:         <- #5  WAR  depth 1  loop-carried    NoDependence
// TABLE-NEXT:     loops:
// TABLE-NOT:      ordering
// TABLE-JSON-NOT: "inTable": false
// TABLE-DOT-NOT:  ordering

// The DOT graph leaves read-after-read edges out unless --types asks for
// them, and draws only loop-carried records unless --kinds asks for more.
// RUN: ostrel-deps --format=dot %s | FileCheck %s --check-prefix=DOT-DEFAULT
// DOT-DEFAULT-NOT: {{RAR|same iteration|ordering}}
// DOT-DEFAULT:     a1 -> a0 [{{x?}}label="RAW L0[1, 1]", {{.*}}color=red, fontcolor=red];
// DOT-DEFAULT-NOT: {{RAR|same iteration|ordering}}
